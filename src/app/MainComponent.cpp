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

MainComponent::MainComponent (juce::PropertiesFile& settingsFile)
    : networkSecurityAlert (std::make_unique<CustomAlertWindow> (OK_DONT_SHOW_AGAIN)),
      quorvelStates (oscInterface.quorvelStates),
      header (guiComponents, quorvelStates, presetManager, oscInterface),
      connectionPanel (oscInterface, guiComponents),
      effectBypassPanel (oscInterface),
      liveFeaturesPanel (oscInterface, guiComponents, quorvelStates),
      staticFeaturesPanel (oscInterface, guiComponents, quorvelStates),
      footer (oscInterface),
      settings (settingsFile)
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
        // Shown once the window is up and the message loop runs.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safeThis != nullptr)
                safeThis->networkSecurityAlert->setVisible (true);
        });
    }

    addAndMakeVisible (header);
    addAndMakeVisible (connectionPanel);
    connectionPanel.connectButton.addListener (this);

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
    const auto quorvelIp = settings.getValue (PersistKeys::quorvelIp.toString());

    if (quorvelIp.isNotEmpty())
        connectionPanel.quorvelIpLabel.setText (quorvelIp, juce::sendNotification);

    const auto computerIp = settings.getValue (PersistKeys::computerIp.toString());

    if (computerIp.isNotEmpty())
        connectionPanel.computerIpComboBox.setText (computerIp);

    header.dontShowPresetDisclaimerAgain = settings.getBoolValue (PersistKeys::dontShowPresetDisclaimerAgain.toString(), false);
    staticFeaturesPanel.dontShowApplyAlert = settings.getBoolValue (PersistKeys::dontShowApplyAlertAgain.toString(), false);
    dontShowNetworkSecurityDisclaimerAgain = settings.getBoolValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), false);

    const auto presetDirectory = settings.getValue (PersistKeys::lastOpenedPresetDirectory.toString());

    if (presetDirectory.isNotEmpty())
        presetManager.setLastOpenedPresetDirectory (presetDirectory);
}

void MainComponent::storeSettings()
{
    settings.setValue (PersistKeys::quorvelIp.toString(), connectionPanel.quorvelIpLabel.getText());
    settings.setValue (PersistKeys::computerIp.toString(), connectionPanel.computerIpComboBox.getText());
    settings.setValue (PersistKeys::dontShowPresetDisclaimerAgain.toString(), header.dontShowPresetDisclaimerAgain);
    settings.setValue (PersistKeys::dontShowApplyAlertAgain.toString(), staticFeaturesPanel.dontShowApplyAlert);
    settings.setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), dontShowNetworkSecurityDisclaimerAgain);
    settings.setValue (PersistKeys::lastOpenedPresetDirectory.toString(), presetManager.getLastOpenedPresetDirectory().getFullPathName());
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
        heartbeatTick();
    }
    else if (timerID == answerWindowTimerId)
    {
        stopTimer (answerWindowTimerId);
        heartbeatCheck();
    }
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
        startTimer (heartbeatTimerId, heartbeatPeriodMs);
        connectionPanel.setConnectButtonState (1);
        setStatus (connectionPanel.statusConnectingText, colours.pink);
        connectionPanel.setStaticIpButton.setEnabled (false);
    }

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

void MainComponent::heartbeatTick()
{
    if (oscInterface.isConnected.load() == 0)
        return;

    oscInterface.sendOscMessage (GuiComponentPropertyIds::UPDATE_STATES_REQUEST.toString());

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
        return;

    if (! oscInterface.messageReceived)
    {
        setStatus (connectionPanel.statusUnreachableText, colours.pink);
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

        footer.shouldSwitchLineLevelMode (false);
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
    if (tree == quorvelStates)
    {
        dispatchDeviceState (property);
        applyBypassRule (property);
    }
    else if (tree == guiComponents)
    {
        // A staged pre-amp value in line-level mode changes nothing on screen.
        if (property == GuiComponentPropertyIds::PRE_AMP_GUI_STATE
            && (bool) quorvelStates[QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE])
        {
            for (auto& led : staticFeaturesPanel.preAmpLeds)
                led.showRing = false;

            repaintLeds();
            return;
        }

        dispatchGuiState (property);
    }

    repaintLeds();
}

void MainComponent::repaintLeds()
{
    // The LEDs are the only widgets set field by field; every other widget repaints
    // itself when it changes. Repainting just them keeps meter reports (several a
    // second) from redrawing the whole window.
    for (auto* led : { &liveFeaturesPanel.signalLed, &liveFeaturesPanel.calibrationLed,
                       &liveFeaturesPanel.audioRecorderLed, &staticFeaturesPanel.phantomPowerLed })
        led->repaint();

    for (auto& led : staticFeaturesPanel.preAmpLeds)
        led.repaint();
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
        const auto active = (int) value;

        for (size_t i = 0; i < staticFeaturesPanel.preAmpLeds.size(); ++i)
            staticFeaturesPanel.preAmpLeds[i].isLit = ((int) i == active);

        guiComponents.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, (double) (float) active, nullptr);
    }
    else if (property == Ids::LINE_LEVEL_MODE_ACTIVE)
    {
        // Only a change of the mode itself: a preset writes the flag as text where
        // the device reports a number, and re-running the switch would reset the
        // adaptive range the preset has just set.
        const auto lineLevel = (bool) value;

        if (! appliedLineLevelMode.has_value() || *appliedLineLevelMode != lineLevel)
        {
            appliedLineLevelMode = lineLevel;
            applyLevelMode (lineLevel);
        }
    }
    else if (property == Ids::PHANTOM_POWER_STATE)
    {
        const auto on = (bool) value;
        staticFeaturesPanel.phantomPowerLed.isLit = on;
        guiComponents.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, on ? 1.0 : 0.0, nullptr);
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
        const auto decoded = GraphicEq::decodeBandGain (code);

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

void MainComponent::applyLevelMode (bool lineLevelModeActive)
{
    footer.setLineLevelModeIndicator (lineLevelModeActive);
    header.enablePresetsAccordingToLineMode (lineLevelModeActive);

    auto& staticPanel = staticFeaturesPanel;

    if (lineLevelModeActive)
    {
        staticPanel.phantomPowerButton.setEnabled (false);
        staticPanel.phantomPowerLed.isLit = false;
        staticPanel.applyButton.setEnabled (false);
        staticPanel.preAmpGainButton.setEnabled (false);

        for (auto& led : staticPanel.preAmpLeds)
        {
            led.isLit = true;
            led.showRing = false;
        }
    }
    else
    {
        staticPanel.phantomPowerButton.setEnabled (true);
        staticPanel.preAmpGainButton.setEnabled (true);
        quorvelStates.setProperty (QuorvelStatePropertyIds::PRE_AMP_STATE, -1.0, nullptr);
    }

    liveFeaturesPanel.setLineLevelMode (lineLevelModeActive);
    repaintLeds();
}

void MainComponent::dispatchGuiState (const juce::Identifier& property)
{
    namespace Ids = GuiComponentPropertyIds;
    const auto& value = guiComponents[property];
    auto& staticPanel = staticFeaturesPanel;

    if (property == Ids::PRE_AMP_GUI_STATE)
    {
        const auto staged = (int) value;

        for (size_t i = 0; i < staticPanel.preAmpLeds.size(); ++i)
            staticPanel.preAmpLeds[i].showRing = ((int) i == staged);
    }
    else if (property == Ids::PHANTOM_POWER_GUI_STATE)
    {
        staticPanel.phantomPowerLed.showRing = (int) value != (staticPanel.phantomPowerLed.isLit ? 1 : 0);
    }
    else if (property == Ids::SET_STATIC_QUORVEL_IP)
    {
        const auto text = value.toString();

        if (connectionPanel.quorvelIpLabel.getText() != text)
            connectionPanel.quorvelIpLabel.setText (text, juce::sendNotification);
    }
}
