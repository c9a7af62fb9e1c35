#include "panels/LiveFeaturesPanel.h"

#include <algorithm>

namespace
{
    void setUpCaption (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::bottomLeft);
        label.setColour (juce::Label::textColourId, GuiColours().secondaryText);
    }

    void setUpReadOnlyTextBox (juce::Slider& slider, int boxWidth)
    {
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, boxWidth, 18);
    }
} // namespace

LiveFeaturesPanel::LiveFeaturesPanel (ShownDevice& oscInterfaceToUse, juce::ValueTree& guiComponentsTree, juce::ValueTree& quorvelStatesTree)
    : guiComponents (guiComponentsTree),
      quorvelStates (quorvelStatesTree),
      oscInterface (oscInterfaceToUse)
{
    titleLabel.setText ("Live Features", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::topLeft);
    titleLabel.setFont (juce::Font (22.0f));
    addAndMakeVisible (titleLabel);

    tooltipWindow.setMillisecondsBeforeTipAppears (500);
    tooltipWindow.watch (*this);

    addAndMakeVisible (graphicEq);

    for (auto* band : graphicEq.bands)
        band->slider.addListener (this);

    audioRecorderButton.setButtonText ("Rec");
    audioRecorderButton.setColour (juce::TextButton::buttonColourId, colours.background);
    audioRecorderButton.addListener (this);
    audioRecorderButton.addMouseListener (this, false);
    addAndMakeVisible (audioRecorderButton);

    calibrationButton.setButtonText ("Calib");
    calibrationButton.setColour (juce::TextButton::buttonColourId, colours.background);
    calibrationButton.addListener (this);
    calibrationButton.addMouseListener (this, false);
    addAndMakeVisible (calibrationButton);

    englishCalibrationToggle.setButtonText ("English");
    englishCalibrationToggle.setColour (juce::ToggleButton::tickColourId, colours.green);
    englishCalibrationToggle.addListener (this);
    addAndMakeVisible (englishCalibrationToggle);

    setUpCaption (adaptiveGainLabel, "AdaptiveGain\nRange");
    setUpCaption (denoiserLabel, "DeNoiser\nStrength");
    setUpCaption (lowCutLabel, "LowCut\nFrequency");
    setUpCaption (denoiserAdviceLabel, "If you don't need the DeNoiser, it's better to disable the effect. This also reduces latency.");
    setUpCaption (denoiserWarningLabel, "At values above 55, small artifacts may be audible. We recommend a working range between 10 and 55.");

    for (auto* label : { &adaptiveGainLabel, &denoiserLabel, &lowCutLabel, &denoiserAdviceLabel, &denoiserWarningLabel })
        addAndMakeVisible (label);

    denoiserAdviceLabel.setVisible (false);
    denoiserWarningLabel.setVisible (false);

    signalLed.setLedText ("Sig");
    addAndMakeVisible (audioRecorderLed);
    addAndMakeVisible (calibrationLed);
    addAndMakeVisible (signalLed);

    outputPadComboBox.addItem ("Pad: 0dB", 1);
    outputPadComboBox.addItem ("Pad: -6dB", 2);
    outputPadComboBox.addItem ("Pad: -12dB", 3);
    outputPadComboBox.addItem ("Pad: -18dB", 4);
    outputPadComboBox.setEditableText (false);
    outputPadComboBox.setTextWhenNothingSelected ("OutputPad");
    applyComboBoxColours (outputPadComboBox, colours);
    outputPadComboBox.addListener (this);
    addAndMakeVisible (outputPadComboBox);

    // The range text ignores the single value: it always shows both thumbs.
    adaptiveGainSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    adaptiveGainSlider.textFromValueFunction = [this] (double)
    {
        return juce::String (adaptiveGainSlider.getMinValue()) + "dB | "
             + juce::String (adaptiveGainSlider.getMaxValue()) + "dB";
    };
    adaptiveGainSlider.setLookAndFeel (&dualSliderLookAndFeel);
    adaptiveGainSlider.setAlwaysOnTop (true);
    adaptiveGainSlider.setRange (0.0, 16.0, 1.0);
    adaptiveGainSlider.setMinAndMaxValues (0.0, 0.0, juce::dontSendNotification);
    adaptiveGainSlider.setTooltip ("New Adaptive Gain Range");
    setUpReadOnlyTextBox (adaptiveGainSlider, 120);
    adaptiveGainSlider.setColour (juce::Slider::textBoxBackgroundColourId, colours.background);
    adaptiveGainSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    adaptiveGainSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::white);
    adaptiveGainSlider.addListener (this);
    addAndMakeVisible (adaptiveGainSlider);

    // Display only: the span the hardware gain moved in lately, under the range.
    hardwareGainSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    hardwareGainSlider.setEnabled (false);
    hardwareGainSlider.setInterceptsMouseClicks (false, false);
    hardwareGainSlider.setRange (0.0, 16.0, (double) 0.1f);
    setUpReadOnlyTextBox (hardwareGainSlider, 0);
    hardwareGainSlider.setColour (juce::Slider::trackColourId, colours.green);
    hardwareGainSlider.setColour (juce::Slider::backgroundColourId, colours.pink.withAlpha ((juce::uint8) 0));
    hardwareGainSlider.setColour (juce::Slider::thumbColourId, colours.green.withAlpha ((juce::uint8) 0x4c));
    addAndMakeVisible (hardwareGainSlider);

    for (auto* slider : { &denoiserSlider, &lowCutSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        setUpReadOnlyTextBox (*slider, 120);
        slider->setColour (juce::Slider::trackColourId, colours.green);
        slider->setColour (juce::Slider::backgroundColourId, colours.pink.withAlpha ((juce::uint8) 0x66));
        slider->setColour (juce::Slider::thumbColourId, juce::Colours::white);
    }

    denoiserSlider.setRange (0.0, 100.0, 1.0);
    denoiserSlider.setValue (0.0, juce::dontSendNotification);
    denoiserSlider.setTooltip ("New Denoiser Strength");
    denoiserSlider.addListener (this);
    addAndMakeVisible (denoiserSlider);

    lowCutSlider.setRange (100.0, 300.0, 1.0);
    lowCutSlider.setValue (100.0, juce::dontSendNotification);
    lowCutSlider.setTextValueSuffix ("Hz");
    lowCutSlider.setTooltip ("New Low-Cut Frequency");
    lowCutSlider.addListener (this);
    addAndMakeVisible (lowCutSlider);
}

LiveFeaturesPanel::~LiveFeaturesPanel()
{
    adaptiveGainSlider.setLookAndFeel (nullptr);

    for (auto* slider : std::initializer_list<juce::Slider*> { &adaptiveGainSlider, &denoiserSlider, &lowCutSlider })
        slider->removeListener (this);

    for (auto* band : graphicEq.bands)
        band->slider.removeListener (this);

    outputPadComboBox.removeListener (this);

    for (auto* button : std::initializer_list<juce::Button*> { &audioRecorderButton, &calibrationButton, &englishCalibrationToggle })
        button->removeListener (this);

    audioRecorderButton.removeMouseListener (this);
    calibrationButton.removeMouseListener (this);
}

// The tips of the whole window: the pointer is followed from its top level.
void LiveFeaturesPanel::parentHierarchyChanged()
{
    tooltipWindow.watch (*getTopLevelComponent());
}

void LiveFeaturesPanel::resized()
{
    auto area = getLocalBounds();
    const auto gap = sizes.spacing / 2;

    auto titleRow = area.removeFromTop (sizes.titleHeight);
    titleLabel.setBounds (titleRow.removeFromLeft (getWidth() / 4));
    audioRecorderButton.setBounds (titleRow.removeFromLeft (sizes.buttonWidth / 2));
    titleRow.removeFromLeft (sizes.spacing);
    audioRecorderLed.setBounds (titleRow.removeFromLeft (sizes.ledWidth));
    titleRow.removeFromLeft (sizes.smallGap);
    calibrationButton.setBounds (titleRow.removeFromLeft (sizes.smallButtonWidth));
    titleRow.removeFromLeft (sizes.spacing);
    calibrationLed.setBounds (titleRow.removeFromLeft (sizes.smallLedWidth));
    titleRow.removeFromLeft (sizes.spacing);
    englishCalibrationToggle.setBounds (titleRow.removeFromLeft (sizes.ledWidth + sizes.smallButtonWidth - sizes.smallLedWidth));
    titleRow.removeFromLeft (sizes.spacing + sizes.ledWidth - sizes.smallButtonWidth);
    signalLed.setBounds (titleRow.removeFromLeft (sizes.ledWidth));
    outputPadComboBox.setBounds (titleRow.removeFromRight (sizes.presetBoxWidth));

    area.removeFromTop (sizes.spacing);
    auto sliderRow = area.removeFromTop (3 * sizes.titleHeight - sizes.titleHeight / 2);
    sliderRow.removeFromLeft (sizes.spacing + sizes.smallButtonWidth);

    auto adaptiveGainColumn = sliderRow.removeFromLeft (sliderRow.getWidth() / 3 - gap);
    sliderRow.removeFromLeft (sizes.spacing);
    auto denoiserColumn = sliderRow.removeFromLeft (sliderRow.getWidth() / 2 - gap);
    auto lowCutColumn = sliderRow.removeFromLeft (sliderRow.getWidth() - gap);

    adaptiveGainLabel.setBounds (adaptiveGainColumn.removeFromRight (sizes.sliderLabelWidth));
    adaptiveGainSlider.setBounds (adaptiveGainColumn);
    hardwareGainSlider.setBounds (adaptiveGainSlider.getBounds());
    denoiserLabel.setBounds (denoiserColumn.removeFromRight (sizes.sliderLabelWidth));
    denoiserSlider.setBounds (denoiserColumn);
    lowCutLabel.setBounds (lowCutColumn.removeFromRight (sizes.sliderLabelWidth));
    lowCutSlider.setBounds (lowCutColumn);

    auto notesRow = area.removeFromTop (sizes.titleHeight);
    notesRow.removeFromLeft (sizes.spacing + sizes.smallButtonWidth);
    denoiserAdviceLabel.setBounds (notesRow);
    denoiserWarningLabel.setBounds (notesRow);

    graphicEq.setBounds (area.removeFromBottom (sizes.graphicEqHeight));
}

void LiveFeaturesPanel::buttonClicked (juce::Button* button)
{
    // Rec and Calib follow the pointer (mouseDown, mouseUp). A click that came
    // without it (the keyboard, accessibility) is a press and its release at once.
    if (button == &audioRecorderButton && ! audioRecorderButtonDown)
    {
        handleMomentaryButton (audioRecorderButton, GuiComponentPropertyIds::AUDIO_RECORDER_BUTTON, audioRecorderButtonDown, true);
        handleMomentaryButton (audioRecorderButton, GuiComponentPropertyIds::AUDIO_RECORDER_BUTTON, audioRecorderButtonDown, false);
    }

    if (button == &calibrationButton && ! calibrationButtonDown)
    {
        handleMomentaryButton (calibrationButton, GuiComponentPropertyIds::CALIBRATION_BUTTON, calibrationButtonDown, true);
        handleMomentaryButton (calibrationButton, GuiComponentPropertyIds::CALIBRATION_BUTTON, calibrationButtonDown, false);
    }

    if (button == &englishCalibrationToggle)
    {
        if (! oscInterface.bothDirectionsOpen())
        {
            englishCalibrationToggle.setToggleState (! englishCalibrationToggle.getToggleState(), juce::dontSendNotification);
            errorHandler.handleError (OSC_SENDER_NOT_CONNECTED);
            return;
        }

        guiComponents.setProperty (GuiComponentPropertyIds::ENGLISH_CALIBRATION_STATE,
                                   englishCalibrationToggle.getToggleState() ? "true" : "false", nullptr);
        oscInterface.sendSingleValueTreePropertyAsOscMessage (guiComponents, GuiComponentPropertyIds::ENGLISH_CALIBRATION_STATE);
        oscInterface.userChanges().noteUserValue (QuorvelStatePropertyIds::ENGLISH_CALIBRATION,
                                                guiComponents[GuiComponentPropertyIds::ENGLISH_CALIBRATION_STATE]);
    }
}

// The press and the release of Rec and Calib are the pointer's own. The button's
// down state is no guide: after a quick click it shows "down" once more so that
// the press gets painted, which would read as a second press.
void LiveFeaturesPanel::mouseDown (const juce::MouseEvent& event)
{
    handleMomentaryPointer (event, true);
}

void LiveFeaturesPanel::mouseUp (const juce::MouseEvent& event)
{
    handleMomentaryPointer (event, false);
}

void LiveFeaturesPanel::handleMomentaryPointer (const juce::MouseEvent& event, bool down)
{
    if (event.eventComponent == &audioRecorderButton)
        handleMomentaryButton (audioRecorderButton, GuiComponentPropertyIds::AUDIO_RECORDER_BUTTON, audioRecorderButtonDown, down);

    if (event.eventComponent == &calibrationButton)
        handleMomentaryButton (calibrationButton, GuiComponentPropertyIds::CALIBRATION_BUTTON, calibrationButtonDown, down);
}

void LiveFeaturesPanel::handleMomentaryButton (juce::Button& button, const juce::Identifier& property, bool& wasDown, bool down)
{
    // One press, then one release; a disabled button takes no press.
    if (down == wasDown || (down && ! button.isEnabled()))
        return;

    if (oscInterface.isConnected())
    {
        guiComponents.setProperty (property, down ? 1.0 : 0.0, nullptr);
        oscInterface.sendSingleValueTreePropertyAsOscMessage (guiComponents, property);
    }
    else if (down)
    {
        errorHandler.handleError (DEVICE_UNREACHABLE);
    }

    wasDown = down;
}

void LiveFeaturesPanel::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &outputPadComboBox)
        return;

    if (! oscInterface.isConnected())
    {
        const auto devicePad = (int) quorvelStates.getProperty (QuorvelStatePropertyIds::PAD_GAIN_MULTIPLIER);
        outputPadComboBox.setSelectedId (devicePad + 1, juce::dontSendNotification);
        errorHandler.handleError (DEVICE_UNREACHABLE);
        return;
    }

    guiComponents.setProperty (GuiComponentPropertyIds::PAD_GAIN_MULTIPLIER_GUI_STATE,
                               juce::String (outputPadComboBox.getSelectedItemIndex()), nullptr);
    oscInterface.sendSingleValueTreePropertyAsOscMessage (guiComponents, GuiComponentPropertyIds::PAD_GAIN_MULTIPLIER_GUI_STATE);
    oscInterface.userChanges().noteUserValue (QuorvelStatePropertyIds::PAD_GAIN_MULTIPLIER,
                                            outputPadComboBox.getSelectedItemIndex());

    // The device needs a moment to switch the pad; a second choice must wait for it.
    outputPadComboBox.setEnabled (false);

    outputPadLockTimer.start (outputPadLockMilliseconds);
}

void LiveFeaturesPanel::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &adaptiveGainSlider)
    {
        quorvelStates.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX, (double) (float) adaptiveGainSlider.getMaxValue(), nullptr);
        quorvelStates.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN, (double) (float) adaptiveGainSlider.getMinValue(), nullptr);
    }

    if (slider == &denoiserSlider)
        quorvelStates.setProperty (QuorvelStatePropertyIds::DENOISER_STRENGTH, (double) ((float) denoiserSlider.getValue() / 100.0f), nullptr);

    if (slider == &lowCutSlider)
        quorvelStates.setProperty (QuorvelStatePropertyIds::LOW_CUT_FREQUENCY, (double) (float) lowCutSlider.getValue(), nullptr);

    for (int i = 0; i < graphicEq.numBands; ++i)
    {
        if (slider == &graphicEq.bands.getUnchecked (i)->slider)
        {
            handleBandSliderChanged (i);
            break;
        }
    }
}

void LiveFeaturesPanel::sliderDragStarted (juce::Slider* slider)
{
    setSliderHeld (slider, true);
}

void LiveFeaturesPanel::sliderDragEnded (juce::Slider* slider)
{
    setSliderHeld (slider, false);
}

void LiveFeaturesPanel::setSliderHeld (juce::Slider* slider, bool held)
{
    // While the user holds a control, no device report may move it.
    auto& guard = oscInterface.userChanges();

    if (slider == &adaptiveGainSlider)
    {
        // The thumb is known at the start of a drag only; a release frees both.
        const auto thumb = held ? adaptiveGainSlider.getThumbBeingDragged() : -1;

        if (thumb != 2)
            guard.setHeld (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN, held);

        if (thumb != 1)
            guard.setHeld (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX, held);
    }

    if (slider == &denoiserSlider)
        guard.setHeld (QuorvelStatePropertyIds::DENOISER_STRENGTH, held);

    if (slider == &lowCutSlider)
        guard.setHeld (QuorvelStatePropertyIds::LOW_CUT_FREQUENCY, held);

    for (int i = 0; i < graphicEq.numBands; ++i)
        if (slider == &graphicEq.bands.getUnchecked (i)->slider)
            guard.setBandHeld (i, held);
}

void LiveFeaturesPanel::handleBandSliderChanged (int bandIndex)
{
    // A band the device's link holds at this gain already was set from a
    // report or for another device shown: only the user's moves are written.
    const auto value = graphicEq.bands.getUnchecked (bandIndex)->slider.getValue();
    auto& bands = oscInterface.link().equaliser;

    if (value == bands.getGain (bandIndex))
        return;

    bands.takeUserGain (bandIndex, value);

    const auto gain = (int) value;
    const auto code = GraphicEqWire::encodeBandGain (bandIndex, gain);

    quorvelStates.setProperty (QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS, graphicEq.getGainsAsString(), nullptr);
    quorvelStates.setProperty (QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN, code, nullptr);
}

void LiveFeaturesPanel::setLineLevelMode (bool lineLevelModeActive)
{
    setAdaptiveGainScale (lineLevelModeActive);

    quorvelStates.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX, lineLevelModeActive ? 2.0 : 9.0, nullptr);
    quorvelStates.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN, lineLevelModeActive ? -2.0 : 3.0, nullptr);
}

void LiveFeaturesPanel::setAdaptiveGainScale (bool lineLevelModeActive)
{
    const auto lowest = lineLevelModeActive ? -3.0 : 0.0;
    const auto highest = lineLevelModeActive ? 3.0 : 16.0;

    adaptiveGainSlider.setRange (lowest, highest, 1.0);
    hardwareGainSlider.setRange (lowest, highest, 1.0);

    // Gains heard before the scale was set may lie outside it.
    hardwareGainHistory.clear();
}

void LiveFeaturesPanel::showAdaptiveGainRange()
{
    // Before any report the slider keeps its start (0 to 0).
    if (! quorvelStates.hasProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN)
        && ! quorvelStates.hasProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX))
        return;

    const auto& link = oscInterface.link();
    adaptiveGainSlider.setMinAndMaxValues (link.lastAdaptiveGainMin, link.lastAdaptiveGainMax, juce::dontSendNotification);
    adaptiveGainSlider.updateText();
}

void LiveFeaturesPanel::updateAdaptiveGainValues()
{
    const auto rangeMin = adaptiveGainSlider.getMinValue();
    const auto rangeMax = adaptiveGainSlider.getMaxValue();

    // A gain that is not a number counts as the bottom of the range.
    const auto hardwareGain = (double) quorvelStates.getProperty (QuorvelStatePropertyIds::HARDWARE_GAIN);
    const auto sample = juce::jmax (rangeMin, hardwareGain);

    if (hardwareGainHistory.size() >= hardwareGainHistoryLength)
        hardwareGainHistory.erase (hardwareGainHistory.begin());

    hardwareGainHistory.push_back ((float) sample);

    const auto [lowest, highest] = std::minmax_element (hardwareGainHistory.begin(), hardwareGainHistory.end());

    const auto shownMax = (float) juce::jmin (rangeMax, (double) *highest);
    const auto shownMin = juce::jmin ((float) juce::jmax (rangeMin, (double) *lowest), shownMax);

    // Both thumbs move at once: setting them one after the other would clamp a
    // minimum that rises above the old maximum to that old maximum.
    hardwareGainSlider.setMinAndMaxValues (shownMin, shownMax, juce::sendNotificationAsync);
}
