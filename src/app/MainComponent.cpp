#include "app/MainComponent.h"

#include "access/ControlDescriptions.h"
#include "access/ReadingOrderTraverser.h"

namespace
{
    const juce::String versionPrefix = juce::String ("qC v") + QC_APPLICATION_VERSION;

    void startBlinking (CustomLed& led)
    {
        if (! led.isTimerRunning())
            led.startTimer (led.blinkPeriodMs);
    }

    void stopBlinking (CustomLed& led)
    {
        if (led.isTimerRunning())
            led.stopTimer();
    }
} // namespace

MainComponent::MainComponent (juce::PropertiesFile& settingsFile, RunAddresses runAddressesToUse)
    : networkSecurityAlert (std::make_unique<CustomAlertWindow> (OK_DONT_SHOW_AGAIN)),
      quorvelStates (oscInterface.quorvelStates),
      header (guiComponents, quorvelStates, presetManager, oscInterface),
      connectionPanel (oscInterface, guiComponents),
      effectBypassPanel (oscInterface),
      liveFeaturesPanel (oscInterface, guiComponents, quorvelStates),
      staticFeaturesPanel (oscInterface, guiComponents, quorvelStates),
      footer (oscInterface),
      settings (settingsFile),
      runAddresses (std::move (runAddressesToUse))
{
    setSize (1100, 660);

    quorvelStates.addListener (this);
    guiComponents = juce::ValueTree ("GuiComponents");
    guiComponents.addListener (this);

    // Nothing goes to the device before the user presses Connect.
    oscInterface.disconnectSender();
    oscInterface.disconnectReceiver();

    restoreSettings();

    networkSecurityAlert->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
    networkSecurityAlert->setMessage ("DISCLAIMER: \n\nPlease ensure a secure network to avoid unauthorized access and unwanted modifications to the parameters of the quorvel.");
    networkSecurityAlert->setAlwaysOnTop (true);
    networkSecurityAlert->okDontShowAgainButton.addListener (this);

    if (! dontShowNetworkSecurityDisclaimerAgain)
    {
        // Shown once the main window is up and has the focus (see the timer).
        noticeWaitStart = juce::Time::getMillisecondCounter();
        startTimer (noticeTimerId, noticePollMs);
    }

    addAndMakeVisible (header);
    addAndMakeVisible (connectionPanel);
    connectionPanel.connectButton.addListener (this);

    // Ticked or unticked while the device is silent: the program starts or stops
    // asking for it, and the status says which.
    connectionPanel.autoReconnectToggle.onClick = [this]
    {
        if (deviceSilent)
            showSilentDeviceStatus();
    };

    guiComponents.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP,
                               connectionPanel.quorvelIpLabel.getText(), nullptr);

    addAndMakeVisible (effectBypassPanel);
    addAndMakeVisible (liveFeaturesPanel);
    addAndMakeVisible (staticFeaturesPanel);
    addAndMakeVisible (footer);

    footer.enableAllWarningsButton.onClick = [this]
    {
        staticFeaturesPanel.dontShowApplyAlert = false;
        header.dontShowPresetDisclaimerAgain = false;
        dontShowNetworkSecurityDisclaimerAgain = false;
    };

    startTimer (hardwareGainTimerId, hardwareGainPeriodMs);

    addAndMakeVisible (connectionRequiredLabel);
    connectionRequiredLabel.setText ("Connection to quorvel required.", juce::dontSendNotification);
    connectionRequiredLabel.setJustificationType (juce::Justification::centred);
    connectionRequiredLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    connectionRequiredLabel.setColour (juce::Label::backgroundColourId, colours.background.withAlpha ((juce::uint8) 0xcc));
    connectionRequiredLabel.setFont (juce::Font (22.0f, juce::Font::plain));
    connectionRequiredLabel.setAlwaysOnTop (true);

    // Above the cover: the traffic matters most while the device does not answer.
    addAndMakeVisible (trafficButton);
    trafficButton.setColour (juce::TextButton::buttonColourId, colours.background);
    trafficButton.setTooltip ("Show what the program and the device said (Ctrl+T)");
    trafficButton.setAlwaysOnTop (true);
    trafficButton.onClick = [this] { trafficMonitor.showWindow(); };
    trafficMonitor.listenForShortcutIn (*this);

    // Keyboard and screen-reader use, once every control is in place.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    ControlDescriptions::apply (*this);
    keyboardAccess.attachToControls();
}

std::unique_ptr<juce::ComponentTraverser> MainComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrderTraverser> (*this);
}

MainComponent::~MainComponent()
{
    storeSettings();

    stopTimer (heartbeatTimerId);
    stopTimer (hardwareGainTimerId);
    stopTimer (answerWindowTimerId);

    // The members below go away one by one; no tree change may reach a half-destroyed dispatcher.
    quorvelStates.removeListener (this);
    guiComponents.removeListener (this);
    connectionPanel.connectButton.removeListener (this);
    networkSecurityAlert->okDontShowAgainButton.removeListener (this);
}

void MainComponent::restoreSettings()
{
    const auto quorvelIp = runAddresses.quorvelIp.isNotEmpty() ? runAddresses.quorvelIp
                                                               : settings.getValue (PersistKeys::quorvelIp.toString());

    if (quorvelIp.isNotEmpty())
    {
        // The panel checks the address as if it had been typed, once the main
        // window is on screen: its error is centred over that window.
        connectionPanel.quorvelIpLabel.setText (quorvelIp, juce::dontSendNotification);

        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safeThis != nullptr)
                safeThis->connectionPanel.labelTextChanged (&safeThis->connectionPanel.quorvelIpLabel);
        });
    }

    const auto computerIp = runAddresses.computerIp.isNotEmpty() ? runAddresses.computerIp
                                                                 : settings.getValue (PersistKeys::computerIp.toString());

    if (computerIp.isNotEmpty())
        connectionPanel.computerIpComboBox.setText (computerIp);

    header.dontShowPresetDisclaimerAgain = settings.getBoolValue (PersistKeys::dontShowPresetDisclaimerAgain.toString(), false);
    staticFeaturesPanel.dontShowApplyAlert = settings.getBoolValue (PersistKeys::dontShowApplyAlertAgain.toString(), false);
    dontShowNetworkSecurityDisclaimerAgain = settings.getBoolValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), false);

    const auto presetDirectory = settings.getValue (PersistKeys::lastOpenedPresetDirectory.toString());

    if (presetDirectory.isNotEmpty())
        presetManager.setLastOpenedPresetDirectory (presetDirectory);

    // The user's presets come back in the order they were listed.
    if (const auto files = settings.getXmlValue (PersistKeys::userPresetFiles.toString()))
    {
        juce::StringArray paths;

        for (auto* file : files->getChildWithTagNameIterator ("File"))
            paths.add (file->getStringAttribute ("path"));

        presetManager.restoreUserPresetFiles (paths);
        presetManager.fillPresetBox (header.presetBox);

        // A remembered file that no longer passes is named once the window is up, as other start-up errors are.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safeThis != nullptr)
                safeThis->presetManager.reportUnreadablePresets();
        });
    }

    connectionPanel.autoReconnectToggle.setToggleState (settings.getBoolValue (PersistKeys::autoReconnect.toString(), false),
                                                        juce::dontSendNotification);
}

void MainComponent::storeSettings()
{
    // An address given for this run only leaves the saved one as it was.
    const auto quorvelIp = connectionPanel.quorvelIpLabel.getText();
    const auto computerIp = connectionPanel.computerIpComboBox.getText();

    if (runAddresses.quorvelIp.isEmpty() || quorvelIp != runAddresses.quorvelIp)
        settings.setValue (PersistKeys::quorvelIp.toString(), quorvelIp);

    if (runAddresses.computerIp.isEmpty() || computerIp != runAddresses.computerIp)
        settings.setValue (PersistKeys::computerIp.toString(), computerIp);

    settings.setValue (PersistKeys::dontShowPresetDisclaimerAgain.toString(), header.dontShowPresetDisclaimerAgain);
    settings.setValue (PersistKeys::dontShowApplyAlertAgain.toString(), staticFeaturesPanel.dontShowApplyAlert);
    settings.setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), dontShowNetworkSecurityDisclaimerAgain);
    settings.setValue (PersistKeys::lastOpenedPresetDirectory.toString(), presetManager.getLastOpenedPresetDirectory().getFullPathName());

    juce::XmlElement files ("PresetFiles");

    for (const auto& path : presetManager.getUserPresetFiles())
        files.createNewChildElement ("File")->setAttribute ("path", path);

    settings.setValue (PersistKeys::userPresetFiles.toString(), &files);

    settings.setValue (PersistKeys::autoReconnect.toString(), connectionPanel.autoReconnectToggle.getToggleState());
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours.background);
    g.setColour (juce::Colours::white);

    for (size_t i = 0; i < separatorLines.size(); ++i)
        g.drawLine (separatorLines[i], i == 0 ? 1.5f : 1.0f);
}

void MainComponent::resized()
{
    auto area = getLocalBounds();

    auto separatorAt = [&area] (int y)
    {
        return juce::Line<float> ((float) area.getX(), (float) y, (float) area.getRight(), (float) y);
    };

    area.removeFromRight (sizes.sideMargin);
    area.removeFromLeft (sizes.sideMargin);
    area.removeFromTop (sizes.topMargin);

    header.setBounds (area.removeFromTop (sizes.headerHeight));
    separatorLines[0] = separatorAt (area.getY());

    connectionPanel.setBounds (area.removeFromTop (sizes.connectionPanelHeight));
    connectionRequiredLabel.setBounds (area);

    area.removeFromTop (sizes.spacing);
    separatorLines[1] = separatorAt (area.getY());
    area.removeFromTop (sizes.smallGap);

    const auto toggleRows = (int) effectBypassPanel.bypassToggles.size() / effectBypassPanel.togglesPerRow + 1;
    effectBypassPanel.setBounds (area.removeFromTop (2 * sizes.spacing + sizes.titleHeight
                                                     + (sizes.spacing + sizes.toggleHeight) * toggleRows));

    area.removeFromTop (sizes.spacing);
    separatorLines[2] = separatorAt (area.getY());

    staticFeaturesPanel.setBounds (area.removeFromTop (sizes.staticPanelHeight));
    separatorLines[3] = separatorAt (area.getY());

    area.removeFromTop (sizes.smallGap);
    liveFeaturesPanel.setBounds (area.removeFromTop (sizes.livePanelHeight));

    area.removeFromTop (sizes.smallGap);
    footer.setBounds (area.removeFromTop (sizes.titleHeight));

    // In the footer's row, just left of "Enable All Warnings", where the line-level text never reaches.
    const auto warnings = footer.enableAllWarningsButton.getBounds() + footer.getPosition();
    trafficButton.setBounds (juce::Rectangle<int> (warnings.getX() - sizes.spacing - trafficButtonWidth, warnings.getY(),
                                                   trafficButtonWidth, warnings.getHeight())
                                 .getIntersection (footer.getBounds()));
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &connectionPanel.connectButton)
        handleConnectionButtonAndLabelOnClick();

    if (button == &networkSecurityAlert->okDontShowAgainButton)
        dontShowNetworkSecurityDisclaimerAgain = true;
}

void MainComponent::timerCallback (int timerID)
{
    if (timerID == hardwareGainTimerId)
    {
        liveFeaturesPanel.updateAdaptiveGainValues();
    }
    else if (timerID == heartbeatTimerId)
    {
        // A failed send here shows its error without taking the keyboard, once every 1.2 s.
        const CustomAlertWindow::ScopedUnprompted unprompted;
        heartbeatTick();
    }
    else if (timerID == answerWindowTimerId)
    {
        const CustomAlertWindow::ScopedUnprompted unprompted;
        stopTimer (answerWindowTimerId);
        heartbeatCheck();
    }
    else if (timerID == noticeTimerId)
    {
        showNetworkNoticeOnceWindowHasFocus();
    }
}

// The notice takes the keyboard focus when it appears. Shown before the window
// manager has put the main window up and focused it, it would lose the focus
// to that window, and a keyboard user could no longer answer it. A window
// manager that never focuses the window delays the notice by a few seconds.
void MainComponent::showNetworkNoticeOnceWindowHasFocus()
{
    const auto* peer = getPeer();
    const auto waited = juce::Time::getMillisecondCounter() - noticeWaitStart;

    if (peer != nullptr && ! peer->isFocused() && waited < (juce::uint32) noticeLongestWaitMs)
        return;

    stopTimer (noticeTimerId);
    networkSecurityAlert->setVisible (true);
}

//==============================================================================
// Connect procedure and link heartbeat

void MainComponent::setStatus (const juce::String& text, juce::Colour colour)
{
    connectionPanel.statusLabel.setText (text, juce::dontSendNotification);
    connectionPanel.statusLabel.setColour (juce::Label::textColourId, colour);
}

void MainComponent::handleConnectionButtonAndLabelOnClick()
{
    if (oscInterface.receiverPort == -1)
        connect();
    else
        disconnect();
}

void MainComponent::connect()
{
    auto code = ConnectionPanel::isValidIpAddress (connectionPanel.quorvelIpLabel.getText(), false);

    if (code == SUCCESS)
        code = oscInterface.connectSender (connectionPanel.quorvelIpLabel.getText().trim(),
                                           connectionPanel.quorvelPortLabel.getText().getIntValue());

    // Also runs for a sender left open by an earlier click whose receiver step failed.
    if (oscInterface.senderPort != -1)
    {
        const auto computerIp = connectionPanel.computerIpComboBox.getText().trim();

        if (computerIp.isEmpty())
            code = INVALID_IP_ADDRESSES;
        else
            code = oscInterface.connectReceiver (computerIp, connectionPanel.computerPortLabel.getText().getIntValue());
    }

    oscInterface.isConnected.exchange (oscInterface.senderPort != -1 && oscInterface.receiverPort != -1 ? 1 : 0);

    if (oscInterface.isConnected.load() != 0)
    {
        // The first mode the device reports is learnt, not a switch (see the level mode row).
        appliedLineLevelMode.reset();
        deviceSilent = false;
        connectionPanel.setLinkedAddress (oscInterface.getDeviceAddress());

        startTimer (heartbeatTimerId, heartbeatPeriodMs);
        connectionPanel.setConnectButtonState (1);
        setStatus (connectionPanel.statusConnectingText, colours.pink);
        connectionPanel.setStaticIpButton.setEnabled (false);
    }

    // The receiver fails to bind when another program holds the computer port,
    // most often a second copy of this one.
    if (code == OSC_RECEIVER_CONNECT_FAILED)
        errorHandler.handleError (code, "The computer port " + connectionPanel.computerPortLabel.getText().trim()
                                            + " is in use by another program, perhaps another copy of quorvelControl. "
                                              "Only one program on this computer can talk to the quorvel.");
    else
        errorHandler.handleError (code);
}

void MainComponent::disconnect()
{
    auto code = oscInterface.disconnectReceiver();

    if (code != OSC_RECEIVER_DISCONNECT_FAILED)
        oscInterface.disconnectSender();

    oscInterface.isConnected.exchange (oscInterface.senderPort != -1 && oscInterface.receiverPort != -1 ? 1 : 0);

    if (oscInterface.isConnected.load() == 0)
    {
        deviceSilent = false;
        connectionPanel.setLinkedAddress ({});
        stopTimer (heartbeatTimerId);
        connectionPanel.setConnectButtonState (0);
        setStatus (connectionPanel.statusDisconnectedText, colours.pink);
        connectionPanel.setStaticIpButton.setEnabled (false);
        staticFeaturesPanel.setApplyButtonEnabled (false);
        connectionRequiredLabel.setVisible (true);
        oscInterface.messageReceived = false;
    }

    quorvelStates.removeProperty (QuorvelStatePropertyIds::QUORVELER_VERSION, nullptr);
    footer.setVersionText (versionPrefix);

    errorHandler.handleError (code);
}

// Reconnecting by itself is opt-in: without the tick box a silent device
// stays "not reachable" until the user clicks.
bool MainComponent::isRetryingLink() const
{
    return deviceSilent
           && connectionPanel.autoReconnectToggle.getToggleState()
           && oscInterface.senderPort != -1 && oscInterface.receiverPort != -1;
}

// While the program asks for the device by itself, the status says so; the
// tick box decides, and can change at any time.
void MainComponent::showSilentDeviceStatus()
{
    setStatus (isRetryingLink() ? connectionPanel.statusReconnectingText : connectionPanel.statusUnreachableText,
               colours.pink);
}

void MainComponent::heartbeatTick()
{
    if (oscInterface.isConnected.load() == 0)
    {
        if (! deviceSilent)
            return;

        showSilentDeviceStatus();

        if (isRetryingLink())
        {
            // Only an answer to this request counts as the device being back, and
            // the mode it then reports is learnt as at a first connect.
            oscInterface.messageReceived = false;
            appliedLineLevelMode.reset();
            oscInterface.sendReconnectRequest (connectionPanel.computerIpComboBox.getText().trim());
            startTimer (answerWindowTimerId, answerWindowMs);
        }

        return;
    }

    oscInterface.sendOscMessage (GuiComponentPropertyIds::UPDATE_STATES_REQUEST.toString());
    oscInterface.repeatLevelSwitchRequest();

    // A timer of this component, not a free-standing delayed call: closing the
    // window right after a tick stops it with everything else.
    startTimer (answerWindowTimerId, answerWindowMs);

    if ((bool) quorvelStates[QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE])
        return;

    staticFeaturesPanel.setApplyButtonEnabled (staticFeaturesPanel.hasStagedChanges());
}

void MainComponent::heartbeatCheck()
{
    if (oscInterface.isConnected.load() == 0)
    {
        if (! isRetryingLink() || ! oscInterface.messageReceived)
            return;

        // The device answered again: the link comes back through the same steps as a first connect.
        oscInterface.isConnected.exchange (1);
        deviceSilent = false;
    }

    if (! oscInterface.messageReceived)
    {
        deviceSilent = true;
        showSilentDeviceStatus();
        connectionPanel.setStaticIpButton.setEnabled (false);
        oscInterface.isConnected.exchange (0);
        staticFeaturesPanel.setApplyButtonEnabled (false);
        connectionRequiredLabel.setVisible (true);
        return;
    }

    if (connectionPanel.getConnectionStatusId() != 2)
    {
        setStatus (connectionPanel.statusConnectedText, colours.green);
        connectionPanel.setStaticIpButton.setEnabled (true);
        connectionRequiredLabel.setVisible (false);

        for (auto& toggle : effectBypassPanel.bypassToggles)
            effectBypassPanel.setToggleStateWithoutSending (toggle.get(), (bool) quorvelStates[juce::Identifier (toggle->getComponentID())]);

        footer.withdrawRequestOnLinkUp();
        redrawFromDeviceState();
    }

    if (heartbeatCounter >= 2)
    {
        oscInterface.messageReceived = false;
        heartbeatCounter = 0;
    }

    ++heartbeatCounter;
}

//==============================================================================
// Device-state dispatch

void MainComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto ledsBefore = ledLooks();

    if (tree == quorvelStates)
    {
        dispatchDeviceState (property);
        applyBypassRule (property);
    }
    else if (tree == guiComponents)
    {
        dispatchGuiState (property);
    }

    repaintLedsChangedSince (ledsBefore);
}

std::array<CustomLed*, MainComponent::numDispatchedLeds> MainComponent::dispatchedLeds()
{
    auto& live = liveFeaturesPanel;
    auto& preAmp = staticFeaturesPanel.preAmpLeds;
    return { &live.signalLed, &live.calibrationLed, &live.audioRecorderLed, &staticFeaturesPanel.phantomPowerLed,
             &preAmp[0], &preAmp[1], &preAmp[2] };
}

std::array<MainComponent::LedLook, MainComponent::numDispatchedLeds> MainComponent::ledLooks()
{
    std::array<LedLook, numDispatchedLeds> looks;
    const auto leds = dispatchedLeds();

    for (size_t i = 0; i < leds.size(); ++i)
        looks[i] = { leds[i]->isLit, leds[i]->showRing, leds[i]->ledColour };

    return looks;
}

// The LEDs are the only widgets set field by field; every other widget repaints
// itself when its value changes. Only an LED whose look changed is redrawn: a
// report that shows elsewhere (a slider's echo, a meter) must not send the
// whole row of LEDs to the display, which the next delivery would wait behind.
void MainComponent::repaintLedsChangedSince (const std::array<LedLook, numDispatchedLeds>& before)
{
    const auto leds = dispatchedLeds();
    const auto after = ledLooks();

    for (size_t i = 0; i < leds.size(); ++i)
        if (! (after[i] == before[i]))
            leds[i]->repaint();
}

void MainComponent::repaintLeds()
{
    for (auto* led : dispatchedLeds())
        led->repaint();
}

void MainComponent::dispatchDeviceState (const juce::Identifier& property)
{
    namespace Ids = QuorvelStatePropertyIds;
    const auto& value = quorvelStates[property];
    auto& live = liveFeaturesPanel;

    if (property == Ids::SPEECH_DETECTED)
    {
        live.signalLed.ledColour = colours.lawnGreen;
        live.signalLed.isLit = (bool) value;
    }
    else if (property == Ids::CLIPPING_DETECTED)
    {
        const auto clipping = (int) value;
        live.signalLed.ledColour = clipping == 1 ? colours.red : colours.lawnGreen;
        live.signalLed.isLit = clipping != 0;
    }
    else if (property == Ids::CALIBRATION_STATUS)
    {
        if ((float) (double) value > 0.5f)
        {
            startBlinking (live.calibrationLed);
        }
        else
        {
            stopBlinking (live.calibrationLed);
            live.calibrationLed.isLit = false;
        }
    }
    else if (property == Ids::AUDIO_RECORDER_STATUS)
    {
        auto& led = live.audioRecorderLed;

        switch ((int) value)
        {
            case 0: led.ledColour = live.colours.lawnGreen; led.isLit = false; stopBlinking (led); break;
            case 1: led.ledColour = live.colours.lawnGreen; led.isLit = true;  stopBlinking (led); break;
            case 2: led.ledColour = live.colours.red;       led.isLit = true;  break;
            case 3: led.ledColour = live.colours.red;       startBlinking (led); break;
            default: break;
        }
    }
    else if (property == Ids::PRE_AMP_STATE)
    {
        guiComponents.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, (double) (float) (int) value, nullptr);
        showStaticFeatureStates();
    }
    else if (property == Ids::LINE_LEVEL_MODE_ACTIVE)
    {
        // Only a change of the mode itself: a preset writes the flag as text where
        // the device reports a number, and re-running the switch would reset the
        // adaptive range the preset has just set. The first report after a connect
        // only tells which mode the device is in: it sets the scale, and the
        // device's range stays as the device reported it.
        const auto lineLevel = (bool) value;
        const auto known = appliedLineLevelMode.has_value();

        if (! known || *appliedLineLevelMode != lineLevel)
        {
            appliedLineLevelMode = lineLevel;
            applyLevelMode (lineLevel, known);
        }
    }
    else if (property == Ids::PHANTOM_POWER_STATE)
    {
        guiComponents.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, (bool) value ? 1.0 : 0.0, nullptr);
        showStaticFeatureStates();
    }
    else if (property == Ids::PAD_GAIN_MULTIPLIER)
    {
        live.outputPadComboBox.setSelectedId ((int) value + 1, juce::dontSendNotification);
    }
    else if (property == Ids::ENGLISH_CALIBRATION)
    {
        const auto text = value.toString();
        live.englishCalibrationToggle.setToggleState (text == "1" || text == "true" || text == "True",
                                                       juce::dontSendNotification);
    }
    else if (property == Ids::QUORVELER_VERSION)
    {
        footer.setVersionText (versionPrefix + " | quorvel " + value.toString());
    }
    else if (property == Ids::HARDWARE_GAIN)
    {
        live.updateAdaptiveGainValues();
    }
    else if (property == Ids::ADAPTIVE_GAIN_MAX)
    {
        const auto maximum = (double) value;

        if (live.lastAdaptiveGainMin >= (float) maximum)
        {
            live.adaptiveGainSlider.setMinValue (maximum, juce::dontSendNotification, false);
            oscInterface.sendOscMessage (Ids::ADAPTIVE_GAIN_MIN.toString(), (float) maximum);
            live.lastAdaptiveGainMin = (float) maximum;
        }
        else if (live.adaptiveGainSlider.getMinValue() > maximum)
        {
            // The lower thumb has not caught up with the last minimum yet (the slider
            // starts at 0 to 0); place it there so the new maximum is not clamped.
            live.adaptiveGainSlider.setMinValue (live.lastAdaptiveGainMin, juce::dontSendNotification, false);
        }

        live.adaptiveGainSlider.setMaxValue (maximum, juce::dontSendNotification, false);
        oscInterface.sendOscMessage (Ids::ADAPTIVE_GAIN_MAX.toString(), (float) maximum);
        live.lastAdaptiveGainMax = (float) maximum;
        live.adaptiveGainSlider.updateText();
    }
    else if (property == Ids::ADAPTIVE_GAIN_MIN)
    {
        const auto minimum = (double) value;

        if ((float) minimum >= live.lastAdaptiveGainMax)
        {
            live.adaptiveGainSlider.setMaxValue (minimum, juce::dontSendNotification, false);
            oscInterface.sendOscMessage (Ids::ADAPTIVE_GAIN_MAX.toString(), (float) minimum);
            live.lastAdaptiveGainMax = (float) minimum;
        }
        else if (live.adaptiveGainSlider.getMaxValue() < minimum)
        {
            // The upper thumb has not caught up with the last maximum yet (the slider
            // starts at 0 to 0); place it there so the new minimum is not clamped.
            live.adaptiveGainSlider.setMaxValue (live.lastAdaptiveGainMax, juce::dontSendNotification, false);
        }

        live.adaptiveGainSlider.setMinValue (minimum, juce::dontSendNotification, false);
        oscInterface.sendOscMessage (Ids::ADAPTIVE_GAIN_MIN.toString(), (float) minimum);
        live.lastAdaptiveGainMin = (float) minimum;
        live.adaptiveGainSlider.updateText();
    }
    else if (property == Ids::DENOISER_STRENGTH)
    {
        const auto strength = (float) (double) value;
        live.denoiserSlider.setValue (100.0f * strength, juce::dontSendNotification);
        oscInterface.sendOscMessage (Ids::DENOISER_STRENGTH.toString(), strength);

        const auto percent = live.denoiserSlider.getValue();
        live.denoiserAdviceLabel.setVisible (percent <= 10.0);
        live.denoiserWarningLabel.setVisible (percent >= 55.0);
    }
    else if (property == Ids::LOW_CUT_FREQUENCY)
    {
        const auto frequency = (float) (double) value;
        live.lowCutSlider.setValue (frequency, juce::dontSendNotification);
        oscInterface.sendOscMessage (Ids::LOW_CUT_FREQUENCY.toString(), frequency);
    }
    else if (property == Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN)
    {
        const auto code = (int) value;
        const auto decoded = GraphicEqWire::decodeBandGain (code);

        if (decoded.band < live.graphicEq.numBands)
            live.graphicEq.bands[decoded.band]->slider.setValue (decoded.gain, juce::sendNotificationAsync);

        oscInterface.sendOscMessage (Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN.toString(), code);
    }
    else if (property == Ids::GRAPHIC_EQ_GAINS)
    {
        live.graphicEq.setGainsFromString (value.toString());
    }
}

void MainComponent::applyBypassRule (const juce::Identifier& property)
{
    for (auto& toggle : effectBypassPanel.bypassToggles)
    {
        if (toggle->getComponentID() != property.toString())
            continue;

        effectBypassPanel.setToggleStateWithoutSending (toggle.get(), (int) quorvelStates[property] != 0);

        if (oscInterface.isConnected.load() != 0)
            oscInterface.sendOscMessage (property.toString(), toggle->getToggleState() ? 1.0f : 0.0f);
    }
}

void MainComponent::applyLevelMode (bool lineLevelModeActive, bool modeChanged)
{
    footer.setLineLevelModeIndicator (lineLevelModeActive);
    header.enablePresetsAccordingToLineMode (lineLevelModeActive);

    auto& staticPanel = staticFeaturesPanel;

    if (lineLevelModeActive)
    {
        staticPanel.phantomPowerButton.setEnabled (false);
        staticPanel.applyButton.setEnabled (false);
        staticPanel.preAmpGainButton.setEnabled (false);
    }
    else
    {
        staticPanel.phantomPowerButton.setEnabled (true);
        staticPanel.preAmpGainButton.setEnabled (true);

        if (modeChanged)
            quorvelStates.setProperty (QuorvelStatePropertyIds::PRE_AMP_STATE, -1.0, nullptr);
    }

    if (modeChanged)
        liveFeaturesPanel.setLineLevelMode (lineLevelModeActive);
    else
        liveFeaturesPanel.setAdaptiveGainScale (lineLevelModeActive);

    redrawFromDeviceState();
}

// Everything whose look depends on the level mode, the range scale or the link,
// drawn again from what the trees hold, whatever order the reports came in.
void MainComponent::redrawFromDeviceState()
{
    showStaticFeatureStates();
    liveFeaturesPanel.showAdaptiveGainRange();
    liveFeaturesPanel.updateAdaptiveGainValues();
    repaintLeds();
}

// The static panel's LEDs: lit for the device's active value, a ring for a
// staged value that differs from it. In line level the panel has one fixed look.
void MainComponent::showStaticFeatureStates()
{
    namespace Ids = QuorvelStatePropertyIds;
    auto& panel = staticFeaturesPanel;

    if ((bool) quorvelStates[Ids::LINE_LEVEL_MODE_ACTIVE])
    {
        panel.phantomPowerLed.isLit = false;
        panel.phantomPowerLed.showRing = false;

        for (auto& led : panel.preAmpLeds)
        {
            led.isLit = true;
            led.showRing = false;
        }

        return;
    }

    const auto phantomOn = (bool) quorvelStates[Ids::PHANTOM_POWER_STATE];
    const auto& stagedPhantom = guiComponents[GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE];
    panel.phantomPowerLed.isLit = phantomOn;
    panel.phantomPowerLed.showRing = ! stagedPhantom.isVoid() && (int) stagedPhantom != (phantomOn ? 1 : 0);

    auto optionOf = [] (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        return tree.hasProperty (id) ? (int) tree[id] : -1;
    };

    const auto active = optionOf (quorvelStates, Ids::PRE_AMP_STATE);
    const auto staged = optionOf (guiComponents, GuiComponentPropertyIds::PRE_AMP_GUI_STATE);

    for (size_t i = 0; i < panel.preAmpLeds.size(); ++i)
    {
        panel.preAmpLeds[i].isLit = (int) i == active;
        panel.preAmpLeds[i].showRing = (int) i == staged;
    }
}

void MainComponent::dispatchGuiState (const juce::Identifier& property)
{
    namespace Ids = GuiComponentPropertyIds;
    const auto& value = guiComponents[property];

    if (property == Ids::PRE_AMP_GUI_STATE || property == Ids::PHANTOM_POWER_GUI_STATE)
    {
        showStaticFeatureStates();
    }
    else if (property == Ids::SET_STATIC_QUORVEL_IP)
    {
        const auto text = value.toString();

        if (connectionPanel.quorvelIpLabel.getText() != text)
            connectionPanel.quorvelIpLabel.setText (text, juce::sendNotification);
    }
}
