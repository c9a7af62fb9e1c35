#pragma once

#include "access/RangeSlider.h"
#include "access/TitledComboBox.h"
#include "alerts/ErrorHandler.h"
#include "common/OneShotTimer.h"
#include "look/CustomDualSliderLaF.h"
#include "look/CustomLed.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "look/HoverTooltip.h"
#include "panels/GraphicEq.h"
#include "shown/ShownDevice.h"
#include "shown/ShownStateView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The "Live Features" panel: settings that take effect on the device at once.
// Its sliders (and the equaliser bands) write the device state tree, from which
// the device's link sends them; the recorder and calibration buttons, the
// English switch and the output pad are written to the GUI tree and sent here.
// It shows the shown device's live state itself (the router hands it each change).
class LiveFeaturesPanel : public juce::Component,
                          public ShownStateView,
                          public juce::Button::Listener,
                          public juce::Slider::Listener,
                          public juce::ComboBox::Listener
{
public:
    LiveFeaturesPanel (ShownDevice& oscInterfaceToUse, juce::ValueTree& guiComponentsTree, juce::ValueTree& quorvelStatesTree);
    ~LiveFeaturesPanel() override;

    void resized() override;
    void parentHierarchyChanged() override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    // Refreshes the span of recent hardware gain shown under the adaptive range.
    void updateAdaptiveGainValues();

    // Resets the adaptive gain scale and range to the defaults of the level mode.
    void setLineLevelMode (bool lineLevelModeActive);

    // Sets only the scale of the level mode (0 to 16 or -3 to 3); the range stays.
    void setAdaptiveGainScale (bool lineLevelModeActive);

    // Shows the range the dispatcher last applied, once the scale can hold it:
    // a thumb clamped by the scale of the other mode gets its value back.
    void showAdaptiveGainRange();

    // The values the denoiser and low-cut sliders return to on a double-click
    // or Delete: those of the given preset.
    void setReturnValues (const juce::ValueTree& defaultPreset);

    // The shown device's state.
    std::vector<juce::Identifier> deviceStateProperties() const override;
    void showDeviceState (const juce::Identifier& property) override;
    void showWholeDevice() override;
    std::vector<CustomLed*> fieldSetLeds() override { return { &signalLed, &calibrationLed, &audioRecorderLed }; }
    void linkCameUp (DeviceLink&, bool wasRequestPending) override;
    void linkLevelModeApplied (DeviceLink&, bool lineLevel, bool changedFromKnown) override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    static constexpr int outputPadLockMilliseconds = 1000;
    static constexpr size_t hardwareGainHistoryLength = 12;

    juce::Label titleLabel;
    juce::Label adaptiveGainLabel;
    juce::Label denoiserLabel;
    juce::Label lowCutLabel;
    juce::Label denoiserAdviceLabel;
    juce::Label denoiserWarningLabel;
    juce::TextButton audioRecorderButton;
    CustomLed audioRecorderLed;
    bool audioRecorderButtonDown = false;
    juce::TextButton calibrationButton;
    CustomLed calibrationLed;
    bool calibrationButtonDown = false;
    juce::ToggleButton englishCalibrationToggle;
    CustomLed signalLed;
    TitledComboBox outputPadComboBox;
    RangeSlider adaptiveGainSlider;
    RangeSlider hardwareGainSlider;
    std::vector<float> hardwareGainHistory;
    juce::Slider denoiserSlider;
    juce::Slider lowCutSlider;
    HoverTooltip tooltipWindow; // the tips of the whole window it sits in
    GraphicEq graphicEq;
    juce::ValueTree& guiComponents;
    juce::ValueTree& quorvelStates;
    CustomDualSliderLaF dualSliderLookAndFeel;
    GuiColours colours;
    GuiSizes sizes;
    ErrorHandler errorHandler;
    ShownDevice& oscInterface;

private:
    OneShotTimer outputPadLockTimer { [this] { outputPadComboBox.setEnabled (true); } };

    void handleMomentaryButton (juce::Button& button, const juce::Identifier& property, bool& wasDown, bool down);
    void handleMomentaryPointer (const juce::MouseEvent& event, bool down);
    void handleBandSliderChanged (int bandIndex);
    void setSliderHeld (juce::Slider* slider, bool held);
    void showEqualiserBands();
    void showRangeAndLeds();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveFeaturesPanel)
};
