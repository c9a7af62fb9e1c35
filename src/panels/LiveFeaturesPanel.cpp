/*
 * Puts the live controls of the shown device on one panel: equaliser, gain range, denoiser, low
 * cut, pad, recorder and calibration. User input takes two ways out: sliders write quorvelStates,
 * while buttons, the English toggle and the pad box write guiComponents and send that property at
 * once. Values come back through showDeviceState one by one, or through showWholeDevice, and are
 * mostly set without notification so they are not taken for user input. The gain scale must be set
 * before gains are shown, because the sliders clamp to it.
 */
#include "panels/LiveFeaturesPanel.h"

#include "link/DeviceSettings.h"

#include <algorithm>

namespace
{
    void setUpCaption (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::bottomLeft);
        label.setColour (juce::Label::textColourId, GuiColours().secondaryText);
    }

    // The box cannot be typed into. A width of 0, as the hardware gain passes, shows no text but
    // still gives up the 18-pixel strip below the track.
    void setUpReadOnlyTextBox (juce::Slider& slider, int boxWidth)
    {
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, boxWidth, 18);
    }

    // The id must be one that DeviceSettings::find knows, because the result is dereferenced
    // directly.
    const DeviceSettings::Setting& settingOf (const juce::Identifier& id)
    {
        return *DeviceSettings::find (id);
    }

    void startBlinking (CustomLed& led)
    {
        // Starting a running timer restarts its countdown, so status reports arriving faster than
        // the blink period would keep the LED from ever changing phase.
        if (! led.isTimerRunning())
            led.startTimer (led.blinkPeriodMs);
    }

    void stopBlinking (CustomLed& led)
    {
        if (led.isTimerRunning())
            led.stopTimer();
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

    // Each band slider now has two listeners: the equaliser repaints its gain figure, and this
    // panel writes the gain to the device state.
    for (auto* band : graphicEq.bands)
        band->slider.addListener (this);

    audioRecorderButton.setButtonText ("Rec");
    audioRecorderButton.setColour (juce::TextButton::buttonColourId, colours.background);
    audioRecorderButton.addListener (this);
    // Besides the click, the panel needs the press and the release as separate events, and gets
    // them as a mouse listener on the button. The false leaves out the button's child components.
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

    // Both notes stay hidden until a denoiser strength is shown; showDeviceState then picks one or
    // neither.
    denoiserAdviceLabel.setVisible (false);
    denoiserWarningLabel.setVisible (false);

    signalLed.setLedText ("Sig");
    addAndMakeVisible (audioRecorderLed);
    addAndMakeVisible (calibrationLed);
    addAndMakeVisible (signalLed);

    // Item ids are the pad number plus one, because a combo box uses id 0 for "nothing selected".
    // Pads 0 to 3 therefore become ids 1 to 4, a shift that comboBoxChanged and showDeviceState
    // rely on.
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
    // The hardware gain slider is added later and gets the same bounds, so it would otherwise
    // cover this one.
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
    // Neither the mouse nor the keyboard may move this slider; updateAdaptiveGainValues alone
    // places its thumbs.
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

    // What assistive technology calls them, in the words on the screen.
    namespace Ids = QuorvelStatePropertyIds;
    audioRecorderLed.setTitle (settingOf (Ids::AUDIO_RECORDER_STATUS).controlTitle);
    calibrationLed.setTitle (settingOf (Ids::CALIBRATION_STATUS).controlTitle);
    signalLed.setTitle (settingOf (Ids::SPEECH_DETECTED).controlTitle);
    outputPadComboBox.setTitle (settingOf (Ids::PAD_GAIN_MULTIPLIER).controlTitle);
    adaptiveGainSlider.setTitle ("Adaptive gain range"); // one control for two settings
    hardwareGainSlider.setTitle (settingOf (Ids::HARDWARE_GAIN).controlTitle);
    denoiserSlider.setTitle (settingOf (Ids::DENOISER_STRENGTH).controlTitle);
    lowCutSlider.setTitle (settingOf (Ids::LOW_CUT_FREQUENCY).controlTitle);
}

void LiveFeaturesPanel::setReturnValues (const juce::ValueTree& defaultPreset)
{
    namespace Ids = QuorvelStatePropertyIds;
    // A double click returns to the preset's value. Presets hold device values, so toScreen
    // converts them just as showDeviceState does for reports. A preset without a denoiser strength
    // counts as 0.0, one without a low cut as the slider's minimum.
    denoiserSlider.setDoubleClickReturnValue (
        true, DeviceSettings::toScreen (settingOf (Ids::DENOISER_STRENGTH), defaultPreset.getProperty (Ids::DENOISER_STRENGTH, 0.0)));
    lowCutSlider.setDoubleClickReturnValue (
        true, DeviceSettings::toScreen (settingOf (Ids::LOW_CUT_FREQUENCY), defaultPreset.getProperty (Ids::LOW_CUT_FREQUENCY, lowCutSlider.getMinimum())));
}

LiveFeaturesPanel::~LiveFeaturesPanel()
{
    // The slider must let go of the look-and-feel while both still exist; clearing it here makes
    // that independent of the order in which the members are destroyed.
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
    // Runs again whenever the panel or one of its parents is moved to another parent. Without a
    // parent the top-level component is the panel itself, so the pointer is not null.
    tooltipWindow.watch (*getTopLevelComponent());
}

void LiveFeaturesPanel::resized()
{
    // Each removeFrom call cuts a strip off the rectangle and leaves the rest, so the order of the
    // lines is the order on the screen. A control inserted between two others pushes along what
    // follows it in the row.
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
    // This width and the gap after it balance out: smallLedWidth is added for the calibration LED
    // and taken off again here. The signal LED thus starts smallButtonWidth + 2 * ledWidth + 3 *
    // spacing right of the calibration button's left edge, however wide the small LED is.
    englishCalibrationToggle.setBounds (titleRow.removeFromLeft (sizes.ledWidth + sizes.smallButtonWidth - sizes.smallLedWidth));
    titleRow.removeFromLeft (sizes.spacing + sizes.ledWidth - sizes.smallButtonWidth);
    signalLed.setBounds (titleRow.removeFromLeft (sizes.ledWidth));
    outputPadComboBox.setBounds (titleRow.removeFromRight (sizes.presetBoxWidth));

    area.removeFromTop (sizes.spacing);
    auto sliderRow = area.removeFromTop (3 * sizes.titleHeight - sizes.titleHeight / 2);
    sliderRow.removeFromLeft (sizes.spacing + sizes.smallButtonWidth);

    // The columns come out nearly equal, each fraction being taken from what is left of the row.
    // With 900 pixels and a spacing of 20 (gap 10), the first gets 300 - 10 = 290; 590 remain
    // after the spacing, the second gets 295 - 10 = 285, and the third 305 - 10 = 295.
    auto adaptiveGainColumn = sliderRow.removeFromLeft (sliderRow.getWidth() / 3 - gap);
    sliderRow.removeFromLeft (sizes.spacing);
    auto denoiserColumn = sliderRow.removeFromLeft (sliderRow.getWidth() / 2 - gap);
    auto lowCutColumn = sliderRow.removeFromLeft (sliderRow.getWidth() - gap);

    adaptiveGainLabel.setBounds (adaptiveGainColumn.removeFromRight (sizes.sliderLabelWidth));
    adaptiveGainSlider.setBounds (adaptiveGainColumn);
    // The two sliders lie exactly on top of each other, so with equal scales a hardware gain
    // stands at the same place as that value of the range.
    hardwareGainSlider.setBounds (adaptiveGainSlider.getBounds());
    denoiserLabel.setBounds (denoiserColumn.removeFromRight (sizes.sliderLabelWidth));
    denoiserSlider.setBounds (denoiserColumn);
    lowCutLabel.setBounds (lowCutColumn.removeFromRight (sizes.sliderLabelWidth));
    lowCutSlider.setBounds (lowCutColumn);

    auto notesRow = area.removeFromTop (sizes.titleHeight);
    notesRow.removeFromLeft (sizes.spacing + sizes.smallButtonWidth);
    // Both notes can share one row because they are never wanted together: one needs a strength of
    // at most 10, the other at least 55.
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
        // During a pointer click the flag is still set, since the button reports the click before
        // its mouse listeners hear the release; this branch is then skipped. For a key press the
        // flag is false, and the two calls write and send 1.0 and then 0.0.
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
        // The click has already flipped the toggle. Without both directions open it is flipped
        // back, silently so that this does not count as another click, and the user gets the error
        // instead.
        if (! oscInterface.bothDirectionsOpen())
        {
            englishCalibrationToggle.setToggleState (! englishCalibrationToggle.getToggleState(), juce::dontSendNotification);
            errorHandler.handleError (OSC_SENDER_NOT_CONNECTED);
            return;
        }

        // The property must be written first, because the send call is given only the tree and the
        // property's id.
        guiComponents.setProperty (GuiComponentPropertyIds::ENGLISH_CALIBRATION_STATE,
                                   englishCalibrationToggle.getToggleState() ? "true" : "false", nullptr);
        oscInterface.sendSingleValueTreePropertyAsOscMessage (guiComponents, GuiComponentPropertyIds::ENGLISH_CALIBRATION_STATE);
        // The choice is sent under the GUI property but noted under the device's own property, the
        // one whose reports come back to showDeviceState.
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
    // Events of the panel's own surface arrive in the same callbacks; they match neither button
    // and are dropped.
    if (event.eventComponent == &audioRecorderButton)
        handleMomentaryButton (audioRecorderButton, GuiComponentPropertyIds::AUDIO_RECORDER_BUTTON, audioRecorderButtonDown, down);

    if (event.eventComponent == &calibrationButton)
        handleMomentaryButton (calibrationButton, GuiComponentPropertyIds::CALIBRATION_BUTTON, calibrationButtonDown, down);
}

// Turns a stream of down and up events into strictly alternating presses and releases. wasDown
// refers to the flag of the button in question and is the only memory of the last state. A press
// writes and sends 1.0, a release 0.0; a repeated press or a release without a press is ignored.
void LiveFeaturesPanel::handleMomentaryButton (juce::Button& button, const juce::Identifier& property, bool& wasDown, bool down)
{
    // One press, then one release; a disabled button takes no press.
    if (down == wasDown || (down && ! button.isEnabled()))
        return;

    // Without a connection nothing is written or sent. Only the press reports the error, so one
    // click gives one message and not two.
    if (oscInterface.isConnected())
    {
        guiComponents.setProperty (property, down ? 1.0 : 0.0, nullptr);
        oscInterface.sendSingleValueTreePropertyAsOscMessage (guiComponents, property);
    }
    else if (down)
    {
        errorHandler.handleError (DEVICE_UNREACHABLE);
    }

    // Set even when nothing could be sent, so that the release still pairs with its press and the
    // next press is accepted.
    wasDown = down;
}

void LiveFeaturesPanel::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &outputPadComboBox)
        return;

    if (! oscInterface.isConnected())
    {
        // The box already shows the user's choice. It goes back to the pad in the device state,
        // shifted by one to get the item id, without notification so that this method is not
        // entered again.
        const auto devicePad = (int) quorvelStates.getProperty (QuorvelStatePropertyIds::PAD_GAIN_MULTIPLIER);
        outputPadComboBox.setSelectedId (devicePad + 1, juce::dontSendNotification);
        errorHandler.handleError (DEVICE_UNREACHABLE);
        return;
    }

    // The index, not the id, is the pad number: "Pad: -12dB" has id 3 and index 2, so "2" is sent.
    // The same number is then noted under the device's own pad property.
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
        // Each move of either thumb writes both ends, the maximum first. For the thumb that stood
        // still the tree already holds the same number, and setting an equal value calls no
        // listener.
        quorvelStates.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX, (double) (float) adaptiveGainSlider.getMaxValue(), nullptr);
        quorvelStates.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN, (double) (float) adaptiveGainSlider.getMinValue(), nullptr);
    }

    // Screen and device may count in different units, so fromScreen converts the slider's value on
    // the way out; showDeviceState uses toScreen on the way back.
    for (auto [control, id] : { std::pair { &denoiserSlider, QuorvelStatePropertyIds::DENOISER_STRENGTH },
                                std::pair { &lowCutSlider, QuorvelStatePropertyIds::LOW_CUT_FREQUENCY } })
        if (slider == control)
            quorvelStates.setProperty (id, DeviceSettings::fromScreen (settingOf (id), control->getValue()), nullptr);

    for (int i = 0; i < graphicEq.numBands; ++i)
    {
        // Bands are recognised by the address of their slider, and their index is the band number
        // used in the link and the wire code.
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

    // An exact comparison is enough here, because the sliders move in whole steps of 1.0.
    if (value == bands.getGain (bandIndex))
        return;

    // The link takes the gain before the tree is written. showEqualiserBands fills the sliders
    // from the link, so a display triggered by the tree change would otherwise put the old gain
    // back.
    bands.takeUserGain (bandIndex, value);

    const auto gain = (int) value;
    const auto code = GraphicEqWire::encodeBandGain (bandIndex, gain);

    // One move updates two properties: the text with the gains of all bands, and a code made from
    // this band's index and its gain alone.
    quorvelStates.setProperty (QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS, graphicEq.getGainsAsString(), nullptr);
    quorvelStates.setProperty (QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN, code, nullptr);
}

void LiveFeaturesPanel::setLineLevelMode (bool lineLevelModeActive)
{
    // The scale has to change first. A line-level minimum of -2 lies outside the 0 to 16 scale and
    // would be clamped to 0 when shown.
    setAdaptiveGainScale (lineLevelModeActive);

    quorvelStates.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX, lineLevelModeActive ? 2.0 : 9.0, nullptr);
    quorvelStates.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN, lineLevelModeActive ? -2.0 : 3.0, nullptr);
}

// Gives both overlaid sliders the same ends, which keeps their positions comparable. setRange also
// pulls in thumbs that lie outside the new scale, so callers that have a range to show must show
// it afterwards. The device state is not touched here, unlike in setLineLevelMode.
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

    // The range comes from the link rather than from the tree, and both ends are set in one call
    // so that neither is clamped by the other's old place. The text is built from both thumbs and
    // has to be refreshed by hand.
    const auto& link = oscInterface.link();
    adaptiveGainSlider.setMinAndMaxValues (link.lastAdaptiveGainMin, link.lastAdaptiveGainMax, juce::dontSendNotification);
    adaptiveGainSlider.updateText();
}

// Adds the current hardware gain to a short history and shows the lowest and highest of it, cut to
// the chosen range. With a range of 3 to 9 and gains of 1, 5 and 12, the history holds 3, 5 and 12
// and the thumbs go to 3 and 9. The range is read from the adaptive gain slider, so that one must
// be up to date before this is called.
void LiveFeaturesPanel::updateAdaptiveGainValues()
{
    const auto rangeMin = adaptiveGainSlider.getMinValue();
    const auto rangeMax = adaptiveGainSlider.getMaxValue();

    // A gain that is not a number counts as the bottom of the range.
    const auto hardwareGain = (double) quorvelStates.getProperty (QuorvelStatePropertyIds::HARDWARE_GAIN);
    // The order of the arguments matters: jmax returns its first one unless that is smaller than
    // the second, and a comparison with NaN is false. Swapped, a NaN would enter the history and
    // upset the search for minimum and maximum.
    const auto sample = juce::jmax (rangeMin, hardwareGain);

    // Dropping the oldest entry first keeps the history at its fixed length, so old peaks leave
    // the display after that many updates.
    if (hardwareGainHistory.size() >= hardwareGainHistoryLength)
        hardwareGainHistory.erase (hardwareGainHistory.begin());

    hardwareGainHistory.push_back ((float) sample);

    // The sample was just added, so the history is not empty and both iterators can be
    // dereferenced.
    const auto [lowest, highest] = std::minmax_element (hardwareGainHistory.begin(), hardwareGainHistory.end());

    const auto shownMax = (float) juce::jmin (rangeMax, (double) *highest);
    // The final jmin keeps the minimum from passing the maximum. If a range of 3 to 9 meets a
    // history of 12 and 14, the maximum is cut to 9 and the minimum of 12 follows it, so both
    // thumbs sit at 9.
    const auto shownMin = juce::jmin ((float) juce::jmax (rangeMin, (double) *lowest), shownMax);

    // Both thumbs move at once: setting them one after the other would clamp a
    // minimum that rises above the old maximum to that old maximum.
    hardwareGainSlider.setMinAndMaxValues (shownMin, shownMax, juce::sendNotificationAsync);
}

//==============================================================================
// The shown device's live state

std::vector<juce::Identifier> LiveFeaturesPanel::deviceStateProperties() const
{
    namespace Ids = QuorvelStatePropertyIds;
    // Each id listed here has a branch in showDeviceState; a new property needs an entry in both
    // places.
    return { Ids::SPEECH_DETECTED, Ids::CLIPPING_DETECTED, Ids::CALIBRATION_STATUS, Ids::AUDIO_RECORDER_STATUS,
             Ids::PAD_GAIN_MULTIPLIER, Ids::ENGLISH_CALIBRATION, Ids::HARDWARE_GAIN, Ids::ADAPTIVE_GAIN_MAX,
             Ids::ADAPTIVE_GAIN_MIN, Ids::DENOISER_STRENGTH, Ids::LOW_CUT_FREQUENCY, Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN,
             Ids::GRAPHIC_EQ_GAINS };
}

void LiveFeaturesPanel::showDeviceState (const juce::Identifier& property)
{
    namespace Ids = QuorvelStatePropertyIds;
    // A property that was never set reads as void, which the casts below turn into false or 0;
    // branches where that would mislead ask hasProperty first.
    const auto& value = quorvelStates[property];
    const auto& link = oscInterface.link();

    if (property == Ids::SPEECH_DETECTED)
    {
        signalLed.ledColour = colours.lawnGreen;
        signalLed.isLit = (bool) value;
    }
    else if (property == Ids::CLIPPING_DETECTED)
    {
        // Speech and clipping share one LED, and the property shown last decides. Here 1 lights it
        // red, another non-zero value green, and 0 turns it off.
        const auto clipping = (int) value;
        signalLed.ledColour = clipping == 1 ? colours.red : colours.lawnGreen;
        signalLed.isLit = clipping != 0;
    }
    else if (property == Ids::CALIBRATION_STATUS)
    {
        if ((float) (double) value > 0.5f)
        {
            startBlinking (calibrationLed);
        }
        else
        {
            // The timer stops first, so no later tick can change the LED after it has been
            // darkened.
            stopBlinking (calibrationLed);
            calibrationLed.isLit = false;
        }
    }
    else if (property == Ids::AUDIO_RECORDER_STATUS)
    {
        auto& led = audioRecorderLed;

        // 0 is dark, 1 steady green, 2 lit red and 3 blinking red. A number outside these leaves
        // the LED as it was.
        switch ((int) value)
        {
            case 0: led.ledColour = colours.lawnGreen; led.isLit = false; stopBlinking (led); break;
            case 1: led.ledColour = colours.lawnGreen; led.isLit = true;  stopBlinking (led); break;
            case 2: led.ledColour = colours.red;       led.isLit = true;  break;
            case 3: led.ledColour = colours.red;       startBlinking (led); break;
            default: break;
        }
    }
    else if (property == Ids::PAD_GAIN_MULTIPLIER)
    {
        // Pad 2 selects id 3, "Pad: -12dB". An unknown pad selects id 0, which clears the choice
        // and shows "OutputPad"; going by the value alone would claim 0dB.
        outputPadComboBox.setSelectedId (quorvelStates.hasProperty (property) ? (int) value + 1 : 0, juce::dontSendNotification);
    }
    else if (property == Ids::ENGLISH_CALIBRATION)
    {
        // The state can be text or a number: this panel itself writes "true", and a boolean true
        // turns into the text "1". Anything else counts as off.
        const auto text = value.toString();
        englishCalibrationToggle.setToggleState (text == "1" || text == "true" || text == "True", juce::dontSendNotification);
    }
    else if (property == Ids::HARDWARE_GAIN)
    {
        updateAdaptiveGainValues();
    }
    else if (property == Ids::ADAPTIVE_GAIN_MAX)
    {
        const auto maximum = (double) value;

        // The link has pushed the minimum along when the maximum reached it.
        if (link.lastAdaptiveGainMin >= (float) maximum)
        {
            adaptiveGainSlider.setMinValue (maximum, juce::dontSendNotification, false);
        }
        else if (adaptiveGainSlider.getMinValue() > maximum)
        {
            // The lower thumb has not caught up with the last minimum yet (the slider
            // starts at 0 to 0); place it there so the new maximum is not clamped.
            adaptiveGainSlider.setMinValue (link.lastAdaptiveGainMin, juce::dontSendNotification, false);
        }

        adaptiveGainSlider.setMaxValue (maximum, juce::dontSendNotification, false);
        adaptiveGainSlider.updateText();
    }
    else if (property == Ids::ADAPTIVE_GAIN_MIN)
    {
        const auto minimum = (double) value;

        // Mirror image of the maximum's branch. At the start both thumbs are at 0; if the link's
        // maximum is 9 and a minimum of 3 arrives, the upper thumb is first put at 9, and only
        // then can the lower one reach 3.
        if ((float) minimum >= link.lastAdaptiveGainMax)
        {
            adaptiveGainSlider.setMaxValue (minimum, juce::dontSendNotification, false);
        }
        else if (adaptiveGainSlider.getMaxValue() < minimum)
        {
            // The upper thumb has not caught up with the last maximum yet (the slider
            // starts at 0 to 0); place it there so the new minimum is not clamped.
            adaptiveGainSlider.setMaxValue (link.lastAdaptiveGainMax, juce::dontSendNotification, false);
        }

        adaptiveGainSlider.setMinValue (minimum, juce::dontSendNotification, false);
        adaptiveGainSlider.updateText();
    }
    else if (property == Ids::DENOISER_STRENGTH || property == Ids::LOW_CUT_FREQUENCY)
    {
        auto& slider = property == Ids::DENOISER_STRENGTH ? denoiserSlider : lowCutSlider;
        slider.setValue (DeviceSettings::toScreen (settingOf (property), value), juce::dontSendNotification);

        if (property == Ids::DENOISER_STRENGTH)
        {
            // Read back from the slider, so the notes go by the rounded and clamped number the
            // user sees. 10 still shows the advice, 11 to 54 show nothing, and 55 brings the
            // warning.
            const auto percent = denoiserSlider.getValue();
            denoiserAdviceLabel.setVisible (percent <= 10.0);
            denoiserWarningLabel.setVisible (percent >= 55.0);
        }
    }
    else if (property == Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN || property == Ids::GRAPHIC_EQ_GAINS)
    {
        // The bands as the link holds them.
        showEqualiserBands();
    }
}

void LiveFeaturesPanel::showEqualiserBands()
{
    const auto& gains = oscInterface.link().equaliser;

    // Bounded by both band counts, so neither the sliders nor the link's gains are read past their
    // end. The silent setValue keeps these gains from being handled as user moves, but the
    // equaliser is not told either and needs the repaint below for its figures.
    for (int i = 0; i < graphicEq.numBands && i < EqualiserBands::numBands; ++i)
        graphicEq.bands.getUnchecked (i)->slider.setValue (gains.getGain (i), juce::dontSendNotification);

    graphicEq.repaint();
}

// The range as the link last applied it, and the LEDs, whatever order the reports came in.
void LiveFeaturesPanel::showRangeAndLeds()
{
    // The range goes first, because updateAdaptiveGainValues clamps the hardware gain to the
    // thumbs it finds. Each call also adds the current gain to the history once more.
    showAdaptiveGainRange();
    updateAdaptiveGainValues();

    for (auto* led : fieldSetLeds())
        led->repaint();
}

// Redraws everything after another device may have come into view, so a missing property must
// reset its control rather than leave the previous device's value standing. The scale comes before
// all gains, and the speech state before clipping, since both write the same LED.
void LiveFeaturesPanel::showWholeDevice()
{
    namespace Ids = QuorvelStatePropertyIds;

    setAdaptiveGainScale (oscInterface.link().isLineLevelModeShown());
    hardwareGainHistory.clear();

    for (const auto& id : { Ids::SPEECH_DETECTED, Ids::CALIBRATION_STATUS, Ids::AUDIO_RECORDER_STATUS, Ids::PAD_GAIN_MULTIPLIER,
                            Ids::ENGLISH_CALIBRATION, Ids::LOW_CUT_FREQUENCY })
        showDeviceState (id);

    // Clipping overrides speech on the LED only when it was reported.
    if (quorvelStates.hasProperty (Ids::CLIPPING_DETECTED))
        showDeviceState (Ids::CLIPPING_DETECTED);

    if (quorvelStates.hasProperty (Ids::DENOISER_STRENGTH))
    {
        showDeviceState (Ids::DENOISER_STRENGTH);
    }
    else
    {
        // Going through showDeviceState would read the missing strength as 0 and bring up the
        // advice note, although nothing has been reported yet.
        denoiserSlider.setValue (0.0, juce::dontSendNotification);
        denoiserAdviceLabel.setVisible (false);
        denoiserWarningLabel.setVisible (false);
    }

    // showAdaptiveGainRange returns early in this case and would leave the previous device's
    // thumbs in place. 0 lies within both scales, so it is not clamped.
    if (! quorvelStates.hasProperty (Ids::ADAPTIVE_GAIN_MIN) && ! quorvelStates.hasProperty (Ids::ADAPTIVE_GAIN_MAX))
        adaptiveGainSlider.setMinAndMaxValues (0.0, 0.0, juce::dontSendNotification);

    showEqualiserBands();
    showRangeAndLeds();
}

void LiveFeaturesPanel::linkCameUp (DeviceLink&, bool)
{
    showRangeAndLeds();
}

void LiveFeaturesPanel::linkLevelModeApplied (DeviceLink&, bool lineLevel, bool)
{
    // Changes only the display: the new scale first, then the link's range, which could otherwise
    // be clamped to the old ends. No gains are written to the device state.
    setAdaptiveGainScale (lineLevel);
    showRangeAndLeds();
}
