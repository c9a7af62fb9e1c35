/*
 * Turns clicks on the level switch into requests to the device, and the device's reports into
 * label texts, a switch position and short notices. Setting the switch opens a warning window
 * whose OK button sends the request; clearing the switch or cancelling sends a withdrawal. The
 * toggle state doubles as the record of a request that is pending or still being asked about, and
 * lineLevelModeActive decides which side's label names it. After construction, new texts on the
 * two mode labels start from showIdleLabels, and placeRefusal must follow, because the refusal
 * notice begins where the line-level text ends.
 */
#include "panels/QuorvelControlFooter.h"

#include "link/DeviceSettings.h"

namespace
{
    const juce::String programVersionText { "qC v" QC_APPLICATION_VERSION };
    const juce::String micLevelText { "Mic-level mode" };
    const juce::String lineLevelText { "Line-level mode" };
} // namespace

const juce::String QuorvelControlFooter::withdrawalNoticeText { "Level switch withdrawn: link re-established" };

QuorvelControlFooter::QuorvelControlFooter (ShownDevice& oscInterfaceToUse)
    : levelModeAlertWindow (std::make_unique<CustomAlertWindow> (OK_CANCEL)),
      oscInterface (oscInterfaceToUse)
{
    levelModeAlertWindow->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);

    addAndMakeVisible (versionLabel);
    versionLabel.setText (programVersionText, juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::left);
    versionLabel.setColour (juce::Label::textColourId, colours.secondaryText);

    levelModeAlertWindow->okButton.addListener (this);
    levelModeAlertWindow->cancelButton.addListener (this);
    levelModeAlertWindow->setMessage ("WARNING: \n\nYou are switching the level mode.\n"
                                      "Sending line-level signals in mic-level mode may cause IRREVERSIBLE DAMAGE to the hardware.\n"
                                      "Reboot the quorvel to apply the change.");
    levelModeAlertWindow->cancelButton.setButtonText ("Cancel");

    addAndMakeVisible (micLevelLabel);
    micLevelLabel.setText (micLevelText, juce::dontSendNotification);
    micLevelLabel.setJustificationType (juce::Justification::centredRight);
    micLevelLabel.setColour (juce::Label::textColourId, colours.secondaryText);

    addAndMakeVisible (lineLevelLabel);
    lineLevelLabel.setText (lineLevelText, juce::dontSendNotification);
    lineLevelLabel.setJustificationType (juce::Justification::centredLeft);
    lineLevelLabel.setColour (juce::Label::textColourId, colours.secondaryText);

    addAndMakeVisible (levelModeToggle);
    levelModeToggle.addListener (this);
    levelModeToggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::dimgrey);
    levelModeToggle.setLookAndFeel (&levelModeLookAndFeel);

    // Added hidden, unlike the other children; showRefusal makes it visible while a refusal is
    // recent.
    addChildComponent (refusalLabel);
    refusalLabel.setJustificationType (juce::Justification::centredLeft);
    refusalLabel.setColour (juce::Label::textColourId, colours.pink);
    refusalLabel.setMinimumHorizontalScale (0.6f);

    // Added after the line-level label, so it is drawn over it and gets the clicks where resized()
    // lets the two overlap. buttonClicked has no branch for it.
    addAndMakeVisible (enableAllWarningsButton);
    enableAllWarningsButton.setButtonText ("Enable All Warnings");
    enableAllWarningsButton.setColour (juce::TextButton::buttonColourId, colours.background);
}

QuorvelControlFooter::~QuorvelControlFooter()
{
    levelModeAlertWindow->okButton.removeListener (this);
    levelModeAlertWindow->cancelButton.removeListener (this);
    levelModeToggle.removeListener (this);

    // The look-and-feel is destroyed before the toggle that points to it.
    levelModeToggle.setLookAndFeel (nullptr);
}

void QuorvelControlFooter::resized()
{
    const auto width = getWidth();
    auto area = getLocalBounds();

    const auto versionWidth = juce::jmin (width, (int) (0.25 * width));
    versionLabel.setBounds (area.removeFromLeft (versionWidth));

    const auto rest = area.getWidth();
    // This puts the right edge of the switch at the middle of the footer. With a width of 800 the
    // version takes 200 and 600 remain, so the mic label gets 300 - 100 - 40 = 160 and the switch
    // spans 360 to 400. At a width of 100 the sum is 37 - 12 - 40 = -15, which the limit raises to
    // 0.
    micLevelLabel.setBounds (area.removeFromLeft (juce::jlimit (0, rest, rest / 2 - versionWidth / 2 - 40)));
    levelModeToggle.setBounds (area.removeFromLeft (40));
    lineLevelLabel.setBounds (area);

    // Laid over the right end of the line-level label.
    const auto buttonWidth = juce::jmin (sizes.buttonWidth, area.getWidth());
    enableAllWarningsButton.setBounds (width - buttonWidth, 0, buttonWidth, getHeight());
    // Comes last, because it reads the new bounds of the line-level label and of the button.
    placeRefusal();
}

// The edge is in the footer's own coordinates. Zero or less means none is set, and the notice then
// ends one spacing before the "Enable All Warnings" button.
void QuorvelControlFooter::setNoticeRightEdge (int x)
{
    noticeRightEdge = x;
    placeRefusal();
}

// After the line-level text, whichever it shows, up to the buttons on the right.
void QuorvelControlFooter::placeRefusal()
{
    const auto text = lineLevelLabel.getText();
    const auto textWidth = (int) std::ceil (lineLevelLabel.getFont().getStringWidthFloat (text));
    const auto left = lineLevelLabel.getX() + lineLevelLabel.getBorderSize().getLeft() + textWidth + sizes.spacing;
    const auto right = noticeRightEdge > 0 ? noticeRightEdge : enableAllWarningsButton.getX() - sizes.spacing;
    // A long line-level text can push the left end past the right one; the width then becomes 0
    // instead of negative.
    refusalLabel.setBounds (left, 0, juce::jmax (0, right - left), getHeight());
}

// A band index of 0 or more takes precedence over the setting. Otherwise the title from
// DeviceSettings is used, and a setting without a row there is named by its raw identifier.
juce::String QuorvelControlFooter::refusalText (const DeviceLink::Refusal& refusal)
{
    juce::String setting;

    if (refusal.band >= 0)
        setting = "Graphic EQ band " + EqualiserBands::bandFrequencies()[refusal.band] + " Hz";
    else if (const auto* row = DeviceSettings::find (refusal.setting))
        setting = row->title;
    else
        setting = refusal.setting.toString();

    return "Not taken: " + setting;
}

void QuorvelControlFooter::showRefusal()
{
    const auto& refusal = oscInterface.link().getRefusal();
    // The notice runs from the moment of the refusal, not from this call, so showing the device
    // again later gives only the rest. A refusal at 100000 looked at when the counter reads 104000
    // has 100000 + 15000 - 104000 = 11000 ms left. A time of 0 means there is no refusal.
    const auto left = refusal.at > 0.0 ? refusal.at + refusalNoticeMs - juce::Time::getMillisecondCounterHiRes() : 0.0;

    if (left <= 0.0)
    {
        refusalNotice.stop();
        refusalLabel.setVisible (false);
        return;
    }

    const auto text = refusalText (refusal);
    refusalLabel.setText (text, juce::dontSendNotification);
    // The prefix must match the one refusalText writes: if it is not found, fromFirstOccurrenceOf
    // returns an empty string and the tooltip loses the setting's name.
    refusalLabel.setTooltip (text.fromFirstOccurrenceOf ("Not taken: ", false, false)
                             + ": the device did not take the value set here and kept its own.");
    refusalLabel.setVisible (true);
    // The cast cuts a remainder such as 0.4 ms to 0, hence the minimum of 1.
    refusalNotice.start (juce::jmax (1, (int) left));
}

void QuorvelControlFooter::buttonClicked (juce::Button* button)
{
    if (button == &levelModeToggle)
    {
        // The click has already flipped the toggle, so this is the new position, and ! isOn
        // restores the old one when there is no connection.
        const auto isOn = levelModeToggle.getToggleState();

        if (! oscInterface.isConnected())
        {
            errorHandler.handleError (DEVICE_UNREACHABLE);
            levelModeToggle.setToggleState (! isOn, juce::dontSendNotification);
            return;
        }

        levelModeAlertWindow->okButton.setButtonText (lineLevelModeActive ? "Switch to MIC-level mode"
                                                                          : "Switch to LINE-level mode");

        // Nothing is sent yet when the switch is set: the request waits for the OK button.
        // Clearing it needs no warning and withdraws at once.
        if (isOn)
        {
            levelModeAlertWindow->okButton.setEnabled (true);
            levelModeAlertWindow->cancelButton.setEnabled (true);

            levelModeAlertWindow->showOrBringToFront();
        }
        else
        {
            shouldSwitchLineLevelMode (false);
        }
    }

    if (button == &levelModeAlertWindow->okButton)
    {
        levelModeAlertWindow->setWaiting (true, false);
        waitTimer.start (waitAfterRequestMs);

        shouldSwitchLineLevelMode (true);
    }

    // The toggle was set by the click that opened the window, so cancelling must also clear it;
    // shouldSwitchLineLevelMode does that and sends 0.
    if (button == &levelModeAlertWindow->cancelButton)
    {
        shouldSwitchLineLevelMode (false);
        levelModeAlertWindow->setVisible (false);
    }
}

void QuorvelControlFooter::shouldSwitchLineLevelMode (bool request)
{
    // Must precede the send, which reads the toggle that showRequest sets: true sends 1, false
    // sends 0.
    showRequest (request);

    oscInterface.sendLevelSwitchRequest (levelModeToggle.getToggleState() ? 1 : 0);

    levelModeToggle.repaint();
}

void QuorvelControlFooter::withdrawRequestOnLinkUp (bool wasPending)
{
    // A device that came back in the requested mode has carried the request
    // out: the report of that mode has already ended it, and nothing is told.
    const auto requestedLineLevel = ! lineLevelModeActive;

    // Must come before the notice is written, because it resets both labels and stops the notice
    // timer through showIdleLabels.
    showRequest (false);
    levelModeToggle.repaint();

    if (! wasPending)
        return;

    auto& sideOfRequest = requestedLineLevel ? lineLevelLabel : micLevelLabel;
    sideOfRequest.setText (withdrawalNoticeText, juce::dontSendNotification);
    sideOfRequest.setColour (juce::Label::textColourId, colours.pink);
    placeRefusal();

    // Kept so that setLineLevelModeIndicator can end the notice early if the device reports this
    // mode after all.
    withdrawnRequestWasLineLevel = requestedLineLevel;
    withdrawalNotice.start (withdrawalNoticeMs);
}

void QuorvelControlFooter::showRequest (bool request)
{
    // Clears both sides first, so a text left from an earlier request or notice cannot stay on the
    // opposite label. In mic-level mode a request then marks the line-level label, and in
    // line-level mode the mic-level one.
    showIdleLabels();

    if (request)
    {
        auto& targetLabel = lineLevelModeActive ? micLevelLabel : lineLevelLabel;
        targetLabel.setText (lineLevelModeActive ? "After reboot: MIC-level mode" : "After reboot: LINE-level mode",
                             juce::dontSendNotification);
        targetLabel.setColour (juce::Label::textColourId, colours.pink);
        placeRefusal();
    }

    // Without dontSendNotification this would land in buttonClicked, which could open the warning
    // or send a request.
    levelModeToggle.setToggleState (request, juce::dontSendNotification);
}

void QuorvelControlFooter::showIdleLabels()
{
    withdrawalNotice.stop();

    micLevelLabel.setText (micLevelText, juce::dontSendNotification);
    micLevelLabel.setColour (juce::Label::textColourId, colours.secondaryText);
    lineLevelLabel.setText (lineLevelText, juce::dontSendNotification);
    lineLevelLabel.setColour (juce::Label::textColourId, colours.secondaryText);
    placeRefusal();
}

void QuorvelControlFooter::setLineLevelModeIndicator (bool isLineLevelModeActive)
{
    // A requested switch is done once the device reports the other mode, even
    // when its reboot went unnoticed; the device needs no word about it.
    const auto switchDone = levelModeToggle.getToggleState() && isLineLevelModeActive != lineLevelModeActive;

    // Overwritten only now, because switchDone above compares the report with the previous mode.
    lineLevelModeActive = isLineLevelModeActive;
    levelModeLookAndFeel.lineLevelModeActive = isLineLevelModeActive;

    // A withdrawn request that the device carried out after all (its report came
    // after the reconnection): there is nothing to tell any more.
    if (withdrawalNotice.isPending() && isLineLevelModeActive == withdrawnRequestWasLineLevel)
        showIdleLabels();

    if (switchDone)
    {
        showRequest (false);

        // An open question about the switch has nothing left to ask.
        if (levelModeAlertWindow->isVisible() && ! levelModeAlertWindow->isWaiting)
            levelModeAlertWindow->setVisible (false);
    }

    levelModeToggle.repaint();
}

// Unlike setLineLevelModeIndicator, this draws no conclusion from a change of mode, since the
// earlier mode may belong to another device. The mode is stored before showRequest, which picks
// the label by it.
void QuorvelControlFooter::showLevelState (bool isLineLevelModeActive, bool requested)
{
    lineLevelModeActive = isLineLevelModeActive;
    levelModeLookAndFeel.lineLevelModeActive = isLineLevelModeActive;
    showRequest (requested);
    levelModeToggle.repaint();
}

void QuorvelControlFooter::setVersionText (const juce::String& text)
{
    versionLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
// The shown device's state

std::vector<juce::Identifier> QuorvelControlFooter::deviceStateProperties() const
{
    return { QuorvelStatePropertyIds::QUORVELER_VERSION };
}

void QuorvelControlFooter::showDeviceState (const juce::Identifier& property)
{
    static const auto versionPrefix = juce::String ("qC v") + QC_APPLICATION_VERSION;
    const auto& states = oscInterface.quorvelStates;
    // Until the device's version is in the state tree, only the program's own version is shown.
    setVersionText (states.hasProperty (property) ? versionPrefix + " | quorvel " + states[property].toString() : versionPrefix);
}

// A question about the device shown until now must not be answered for another.
void QuorvelControlFooter::shownDeviceLeaving()
{
    // A window that is already waiting stays open: its request has been sent, and waitTimer ends
    // the wait. Hiding the question sends nothing and leaves the toggle set until showLevelState
    // sets it from a link.
    if (levelModeAlertWindow->isVisible() && ! levelModeAlertWindow->isWaiting)
        levelModeAlertWindow->setVisible (false);
}

void QuorvelControlFooter::showWholeDevice()
{
    const auto& link = oscInterface.link();
    showLevelState (link.isLineLevelModeShown(), link.isLevelSwitchRequested());
    showDeviceState (QuorvelStatePropertyIds::QUORVELER_VERSION);
    // Also hides a notice left from the device shown before, if this link has no recent refusal.
    showRefusal();
}

void QuorvelControlFooter::linkCameUp (DeviceLink&, bool wasRequestPending)
{
    // The link has withdrawn the request; one that was pending is named.
    withdrawRequestOnLinkUp (wasRequestPending);
}

void QuorvelControlFooter::linkLevelModeApplied (DeviceLink&, bool lineLevel, bool)
{
    // The changedFromKnown flag is not needed, as the indicator compares the report with the mode
    // it holds.
    setLineLevelModeIndicator (lineLevel);
}

void QuorvelControlFooter::linkSettingRefused (DeviceLink&)
{
    showRefusal();
}
