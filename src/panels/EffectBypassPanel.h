#pragma once

#include "alerts/ErrorHandler.h"
#include "look/CustomToggleButtonLaF.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "shown/ShownDevice.h"
#include "shown/ShownStateView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// "Audio Effects": one toggle per processing module (on = bypassed) and
// "Enable All Effects". A click only writes the device state tree; the device's
// link sends it, and the panel mirrors the tree onto the toggle.
class EffectBypassPanel : public juce::Component,
                          public juce::Button::Listener,
                          public ShownStateView
{
public:
    explicit EffectBypassPanel (ShownDevice& oscInterface);
    ~EffectBypassPanel() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Sets a toggle from the device without a click; ignored while there is no link.
    void setToggleStateWithoutSending (juce::Button* button, bool state);

    // The shown device's state.
    std::vector<juce::Identifier> deviceStateProperties() const override;
    void showDeviceState (const juce::Identifier& property) override;
    void showWholeDevice() override;
    void linkCameUp (DeviceLink&, bool wasRequestPending) override;

    juce::Label titleLabel;
    std::vector<std::unique_ptr<juce::ToggleButton>> bypassToggles; // component ID = bypass property
    int togglesPerRow = 5;
    CustomToggleButtonLaF toggleLookAndFeel;
    juce::TextButton enableAllEffectsButton;
    ShownDevice& oscInterface;
    juce::ValueTree& quorvelStates;
    ErrorHandler errorHandler;
    GuiColours colours;
    GuiSizes sizes;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectBypassPanel)
};
