#pragma once

#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "common/OneShotTimer.h"
#include "look/CustomLed.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "shown/ShownDevice.h"
#include "shown/ShownStateView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// "Static Features": phantom power and pre-amp gain. Clicks only stage values in
// the GUI components tree; "Apply New Settings" sends them and then tells the
// device to apply them. A lit LED shows the active value, a ring the staged one.
class StaticFeaturesPanel : public juce::Component,
                            public juce::Button::Listener,
                            public ShownStateView
{
public:
    StaticFeaturesPanel (ShownDevice& oscInterface, juce::ValueTree& guiComponents, juce::ValueTree& quorvelStates);
    ~StaticFeaturesPanel() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Sends every staged value now and the apply command 200 ms later.
    void sendStagedStates();

    // Whether a staged value differs from the device's active one.
    bool hasStagedChanges() const;

    void setApplyButtonEnabled (bool shouldBeEnabled);

    // The LEDs: lit for the device's active value, a ring for a staged value
    // that differs from it. In line level the panel has one fixed look.
    void showStates();

    // The buttons for a level mode: in line level nothing can be staged.
    void showLevelMode (bool lineLevelModeActive);

    // The shown device's state.
    std::vector<juce::Identifier> deviceStateProperties() const override;
    std::vector<juce::Identifier> stagedProperties() const override;
    void showDeviceState (const juce::Identifier&) override { showStates(); }
    void showStagedState (const juce::Identifier&) override { showStates(); }
    void shownDeviceLeaving() override;
    void showWholeDevice() override;
    std::vector<CustomLed*> fieldSetLeds() override;
    void linkStatusChanged (DeviceLink&) override;
    void linkCameUp (DeviceLink&, bool wasRequestPending) override;
    void linkHeartbeatTicked (DeviceLink&) override;
    void linkLevelModeApplied (DeviceLink&, bool lineLevel, bool changedFromKnown) override;

    static constexpr int applyCommandDelayMs = 200;

    juce::Label titleLabel;
    juce::TextButton phantomPowerButton;
    CustomLed phantomPowerLed;
    juce::Label phantomPowerAdviceLabel;
    juce::TextButton preAmpGainButton;
    std::array<CustomLed, 3> preAmpLeds; // index = pre-amp option: 0 dB, +6 dB, +20 dB
    juce::TextButton applyButton;
    std::unique_ptr<CustomAlertWindow> applyAlertWindow;
    bool dontShowApplyAlert = false;
    ShownDevice& oscInterface;
    juce::ValueTree& guiComponents;
    juce::ValueTree& quorvelStates;
    ErrorHandler errorHandler;
    GuiColours colours;
    GuiSizes sizes;

private:
    void showStatesAndRepaint();

    // The device whose staged values went out gets the command, also when
    // another device is shown by then.
    juce::WeakReference<DeviceLink> applyingDevice;

    OneShotTimer applyCommandTimer { [this]
    {
        const CustomAlertWindow::ScopedUnprompted unprompted;

        if (auto* device = applyingDevice.get())
            device->oscInterface.sendOscMessage (GuiComponentPropertyIds::APPLY_GUI_STATES_TO_QUORVEL.toString());
    } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StaticFeaturesPanel)
};
