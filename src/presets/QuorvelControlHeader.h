#pragma once

#include "access/TitledComboBox.h"
#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "presets/PresetManager.h"
#include "shown/ShownDevice.h"
#include "shown/ShownStateView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The strip across the top: logo, program name and the preset combo box, which
// is the whole preset interface (choose and apply, "New Preset", "Load Preset...").
class QuorvelControlHeader : public juce::Component,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener,
                             public ShownStateView
{
public:
    QuorvelControlHeader (juce::ValueTree& guiComponentsTree,
                          juce::ValueTree& quorvelStatesTree,
                          PresetManager& manager,
                          ShownDevice& osc);
    ~QuorvelControlHeader() override;

    // Enables exactly the presets made for the device's level mode (line level
    // when true); a selected preset that no longer fits is reported and cleared.
    void enablePresetsAccordingToLineMode (bool lineLevelModeActive);

    // The shown device's level mode decides which presets it takes.
    void showWholeDevice() override;
    void linkLevelModeApplied (DeviceLink&, bool lineLevel, bool changedFromKnown) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;
    void buttonClicked (juce::Button* button) override;

    juce::Image logo;
    juce::Rectangle<int> logoArea;
    juce::Label titleLabel;
    TitledComboBox presetBox;
    juce::ValueTree& guiComponents;
    juce::ValueTree& quorvelStates;
    PresetManager& presetManager;
    ShownDevice& oscInterface;
    std::unique_ptr<CustomAlertWindow> presetDisclaimerAlert;
    bool dontShowPresetDisclaimerAgain = false;
    ErrorHandler errorHandler;
    GuiSizes sizes;
    GuiColours colours;

private:
    bool offerRefusedName = false; // a refused name is offered again once its error is read

    void applyPreset (const juce::ValueTree& preset);
    void saveNewPreset (const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelControlHeader)
};
