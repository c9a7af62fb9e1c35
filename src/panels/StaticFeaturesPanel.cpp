/*
 * Lets the user stage phantom power and pre-amp gain for the shown device and send them together.
 * A click on either button changes the LED rings and the guiComponents tree but sends nothing; the
 * heartbeat later compares that tree with quorvelStates and enables the apply button if something
 * differs. Applying goes through buttonClicked, the warning window unless it has been switched
 * off, and sendStagedStates, whose timer sends the apply command afterwards. State comes back
 * through showStates, which sets LEDs and rings from the two trees.
 */
#include "panels/StaticFeaturesPanel.h"

#include "link/DeviceSettings.h"

StaticFeaturesPanel::StaticFeaturesPanel (ShownDevice& oscInterfaceToUse,
                                          juce::ValueTree& guiComponentsTree,
                                          juce::ValueTree& quorvelStatesTree)
    : applyAlertWindow (std::make_unique<CustomAlertWindow> (OK_CANCEL_DONT_SHOW_AGAIN)),
      oscInterface (oscInterfaceToUse),
      guiComponents (guiComponentsTree),
      quorvelStates (quorvelStatesTree)
{
    applyAlertWindow->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);

    addAndMakeVisible (titleLabel);
    titleLabel.setText ("Static Features", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (22.0f));

    // The default look-and-feel is still in force here, so every pop-up menu of the program follows.
    auto& defaultLookAndFeel = getLookAndFeel();
    defaultLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, colours.background);
    // The cast picks the overload that takes 0 to 255: 0x1a is 26, about a tenth of full opacity.
    defaultLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, colours.green.withAlpha ((juce::uint8) 0x1a));

    applyAlertWindow->okButton.addListener (this);
    applyAlertWindow->cancelButton.addListener (this);
    applyAlertWindow->okDontShowAgainButton.addListener (this);
    applyAlertWindow->setMessage ("WARNING: \n\nApplying the new settings restarts some Quorvel modules and may cause "
                                  "dropouts in the audio signal. Only apply settings in a set-up situation and not "
                                  "during a live performance.");
    applyAlertWindow->okButton.setButtonText ("Apply Now");
    applyAlertWindow->cancelButton.setButtonText ("Cancel");
    applyAlertWindow->okDontShowAgainButton.setButtonText ("Apply, do not show this again");

    addAndMakeVisible (phantomPowerButton);
    phantomPowerButton.setButtonText ("48V");
    phantomPowerButton.setTriggeredOnMouseDown (true);
    phantomPowerButton.setColour (juce::TextButton::buttonColourId, colours.background);
    phantomPowerButton.addListener (this);

    addAndMakeVisible (preAmpGainButton);
    preAmpGainButton.setButtonText ("Gain");
    preAmpGainButton.setColour (juce::TextButton::buttonColourId, colours.background);
    preAmpGainButton.addListener (this);

    addAndMakeVisible (applyButton);
    applyButton.setButtonText ("Apply New Settings");
    applyButton.addListener (this);
    setApplyButtonEnabled (false);

    addAndMakeVisible (phantomPowerLed);

    // The order must match the option numbers in the trees: preAmpLeds[1] is lit for option 1, +6
    // dB. The loops run over preAmpLeds, so both text arrays need an entry for each LED.
    const char* gainTexts[] = { "0dB", "+6dB", "+20dB" };

    for (size_t i = 0; i < preAmpLeds.size(); ++i)
    {
        addAndMakeVisible (preAmpLeds[i]);
        preAmpLeds[i].setLedText (gainTexts[i]);
    }

    addChildComponent (phantomPowerAdviceLabel);
    phantomPowerAdviceLabel.setText ("It's strongly recommended to decrease the Gain when turning on the 48v and vice versa!",
                                     juce::dontSendNotification);
    phantomPowerAdviceLabel.setJustificationType (juce::Justification::left);
    phantomPowerAdviceLabel.setColour (juce::Label::textColourId, colours.secondaryText);

    // What assistive technology calls the LEDs, in the words on the screen.
    phantomPowerLed.setTitle (DeviceSettings::find (QuorvelStatePropertyIds::PHANTOM_POWER_STATE)->controlTitle);
    const char* gainTitles[] = { "Gain 0dB", "Gain +6dB", "Gain +20dB" };

    for (size_t i = 0; i < preAmpLeds.size(); ++i)
        preAmpLeds[i].setTitle (gainTitles[i]);
}

StaticFeaturesPanel::~StaticFeaturesPanel()
{
    applyAlertWindow->okButton.removeListener (this);
    applyAlertWindow->cancelButton.removeListener (this);
    applyAlertWindow->okDontShowAgainButton.removeListener (this);
    applyButton.removeListener (this);
    preAmpGainButton.removeListener (this);
    phantomPowerButton.removeListener (this);
}

void StaticFeaturesPanel::resized()
{
    const auto& s = sizes;
    const auto width = getWidth();
    auto area = getLocalBounds();

    area.removeFromTop (s.smallGap);
    auto row = area.removeFromTop (s.titleHeight);

    titleLabel.setBounds (row.removeFromLeft (width / 4));
    phantomPowerButton.setBounds (row.removeFromLeft (s.smallButtonWidth));
    row.removeFromLeft (s.spacing);
    phantomPowerLed.setBounds (row.removeFromLeft (s.ledWidth));
    row.removeFromLeft (s.smallGap);
    preAmpGainButton.setBounds (row.removeFromLeft (s.buttonWidth / 2));

    for (auto& led : preAmpLeds)
    {
        row.removeFromLeft (s.spacing);
        led.setBounds (row.removeFromLeft (s.ledWidth));
    }

    applyButton.setBounds (row.removeFromRight (s.buttonWidth));

    // Placed in panel coordinates just below the title row, starting under the phantom power
    // button, so a change to the row's heights has to be made here too. Subtracting width / 4
    // keeps the right edge exact: at a width of 801 the label starts at 200 and is 601 wide.
    phantomPowerAdviceLabel.setBounds (width / 4, s.titleHeight + s.smallGap + s.spacing, width - width / 4, 15);
}

void StaticFeaturesPanel::buttonClicked (juce::Button* button)
{
    if (button == &phantomPowerButton)
    {
        // A second click before applying stages the active state again, cancelling the change.
        const auto ringBefore = phantomPowerLed.showRing;
        phantomPowerLed.showRing = ! ringBefore;
        // This stages the opposite of the active value when a ring appears and the active value
        // when it goes. With 48V on and no ring, true == false gives 0, off; the next click finds
        // true == true and gives 1 again.
        guiComponents.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE,
                                   phantomPowerLed.isLit == ringBefore ? 1 : 0,
                                   nullptr);
        phantomPowerAdviceLabel.setVisible (phantomPowerLed.showRing);
        repaint();
    }

    if (button == &preAmpGainButton)
    {
        // The ring steps none -> 0 dB -> +6 dB -> +20 dB -> none; -1 stages nothing.
        int staged = 0;

        if (preAmpLeds[0].showRing)      staged = 1;
        else if (preAmpLeds[1].showRing) staged = 2;
        else if (preAmpLeds[2].showRing) staged = -1;

        for (size_t i = 0; i < preAmpLeds.size(); ++i)
            preAmpLeds[i].showRing = (staged == (int) i);

        guiComponents.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, (double) staged, nullptr);
        repaint();
    }

    if (button == &applyButton)
    {
        if (! oscInterface.isConnected())
            errorHandler.handleError (DEVICE_UNREACHABLE);
        else if (dontShowApplyAlert)
            sendStagedStates();
        else
            applyAlertWindow->showOrBringToFront();
    }

    if (button == &applyAlertWindow->okButton)
        sendStagedStates();

    if (button == &applyAlertWindow->okDontShowAgainButton)
    {
        sendStagedStates();
        dontShowApplyAlert = true;
    }

    // Cancel: the window hides itself.
}

void StaticFeaturesPanel::sendStagedStates()
{
    oscInterface.sendValueTreePropertiesAsOscMessages (guiComponents);
    // Remembered before the timer starts, because the timer callback reads it when it fires. The
    // reference is weak: if the device's link is gone by then, no command goes out.
    applyingDevice = &oscInterface.link();

    // The device must hold the values before it is told to apply them.
    applyCommandTimer.start (applyCommandDelayMs);

    for (auto& led : preAmpLeds)
        led.showRing = false;

    phantomPowerLed.showRing = false;
    phantomPowerAdviceLabel.setVisible (false);
    repaint();
}

bool StaticFeaturesPanel::hasStagedChanges() const
{
    // For phantom power a difference is enough, because a cancelled change writes the active value
    // back.
    if (guiComponents[GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE] != quorvelStates[QuorvelStatePropertyIds::PHANTOM_POWER_STATE])
        return true;

    // The gain needs a ring as well, since -1 differs from the active option although nothing is
    // staged. With option 1 active and -1 in the staged tree, the values differ, no LED has a
    // ring, and the answer is false.
    if (guiComponents[GuiComponentPropertyIds::PRE_AMP_GUI_STATE] == quorvelStates[QuorvelStatePropertyIds::PRE_AMP_STATE])
        return false;

    for (const auto& led : preAmpLeds)
        if (led.showRing)
            return true;

    return false;
}

void StaticFeaturesPanel::setApplyButtonEnabled (bool shouldBeEnabled)
{
    applyButton.setEnabled (shouldBeEnabled);
    applyButton.setColour (juce::TextButton::buttonColourId, shouldBeEnabled ? colours.green : colours.background);
    applyButton.setColour (juce::TextButton::textColourOffId, shouldBeEnabled ? juce::Colours::black : juce::Colours::white);
}

//==============================================================================
// The shown device's state

std::vector<juce::Identifier> StaticFeaturesPanel::deviceStateProperties() const
{
    return { QuorvelStatePropertyIds::PRE_AMP_STATE, QuorvelStatePropertyIds::PHANTOM_POWER_STATE };
}

std::vector<juce::Identifier> StaticFeaturesPanel::stagedProperties() const
{
    return { GuiComponentPropertyIds::PRE_AMP_GUI_STATE, GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE };
}

std::vector<CustomLed*> StaticFeaturesPanel::fieldSetLeds()
{
    return { &phantomPowerLed, &preAmpLeds[0], &preAmpLeds[1], &preAmpLeds[2] };
}

void StaticFeaturesPanel::showStates()
{
    namespace Ids = QuorvelStatePropertyIds;

    // Line level ignores the staged and active values: phantom power dark, the gain LEDs all lit,
    // no rings. An unreported mode is void, reads as false and takes the mic-level path below.
    if ((bool) quorvelStates[Ids::LINE_LEVEL_MODE_ACTIVE])
    {
        phantomPowerLed.isLit = false;
        phantomPowerLed.showRing = false;

        for (auto& led : preAmpLeds)
        {
            led.isLit = true;
            led.showRing = false;
        }

        return;
    }

    const auto phantomOn = (bool) quorvelStates[Ids::PHANTOM_POWER_STATE];
    const auto& stagedPhantom = guiComponents[GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE];
    phantomPowerLed.isLit = phantomOn;
    // A void value would convert to 0, so without the isVoid test an active 48V with nothing
    // staged would get a ring for switching off.
    phantomPowerLed.showRing = ! stagedPhantom.isVoid() && (int) stagedPhantom != (phantomOn ? 1 : 0);

    // A missing property becomes -1, which matches no LED. The 0 that a void value converts to
    // would light 0 dB before the device has reported anything.
    auto optionOf = [] (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        return tree.hasProperty (id) ? (int) tree[id] : -1;
    };

    const auto active = optionOf (quorvelStates, Ids::PRE_AMP_STATE);
    const auto staged = optionOf (guiComponents, GuiComponentPropertyIds::PRE_AMP_GUI_STATE);

    for (size_t i = 0; i < preAmpLeds.size(); ++i)
    {
        preAmpLeds[i].isLit = (int) i == active;
        preAmpLeds[i].showRing = (int) i == staged;
    }
}

void StaticFeaturesPanel::showStatesAndRepaint()
{
    showStates();

    for (auto* led : fieldSetLeds())
        led->repaint();
}

void StaticFeaturesPanel::showLevelMode (bool lineLevelModeActive)
{
    phantomPowerButton.setEnabled (! lineLevelModeActive);
    preAmpGainButton.setEnabled (! lineLevelModeActive);

    // Leaving line level does not switch the apply button on here: that takes a staged change,
    // which showWholeDevice and the heartbeat look for.
    if (lineLevelModeActive)
        applyButton.setEnabled (false);
}

// A question about the device shown until now must not be answered for another.
void StaticFeaturesPanel::shownDeviceLeaving()
{
    if (applyAlertWindow->isVisible() && ! applyAlertWindow->isWaiting)
        applyAlertWindow->setVisible (false);
}

void StaticFeaturesPanel::showWholeDevice()
{
    // The order matters. showStates sets the rings that the advice label and hasStagedChanges
    // read, so the apply button comes last; its final state also replaces the one showLevelMode
    // may have set.
    const auto& link = oscInterface.link();
    const auto lineLevel = link.isLineLevelModeShown();

    showLevelMode (lineLevel);
    phantomPowerAdviceLabel.setVisible (false);
    showStatesAndRepaint();
    phantomPowerAdviceLabel.setVisible (phantomPowerLed.showRing);
    setApplyButtonEnabled (link.getStatus() == DeviceLink::Status::connected && ! lineLevel && hasStagedChanges());
}

void StaticFeaturesPanel::linkStatusChanged (DeviceLink& link)
{
    const auto status = link.getStatus();

    // Only a lost link is handled here. For another status the button stays as it is, and a later
    // heartbeat enables it if a change is staged.
    if (status == DeviceLink::Status::disconnected || status == DeviceLink::Status::unreachable)
        setApplyButtonEnabled (false);
}

void StaticFeaturesPanel::linkCameUp (DeviceLink&, bool)
{
    showStatesAndRepaint();
}

void StaticFeaturesPanel::linkHeartbeatTicked (DeviceLink&)
{
    // Line level returns early so that a staged difference cannot switch on the button
    // showLevelMode has disabled. In mic level a click on 48V or Gain reaches the apply button
    // through here, since buttonClicked does not change its state.
    if ((bool) quorvelStates[QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE])
        return;

    setApplyButtonEnabled (hasStagedChanges());
}

void StaticFeaturesPanel::linkLevelModeApplied (DeviceLink&, bool lineLevel, bool)
{
    // The buttons follow the argument but showStates reads the mode from quorvelStates, so the
    // tree must hold the new mode before this is called.
    showLevelMode (lineLevel);
    showStatesAndRepaint();
}
