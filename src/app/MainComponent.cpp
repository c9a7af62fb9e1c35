#include "app/MainComponent.h"

#include "access/ControlDescriptions.h"
#include "access/ReadingOrderTraverser.h"
#include "common/Ipv4Address.h"

#include <iostream>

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
      quorvelStates (shownDevice.quorvelStates),
      guiComponents (shownDevice.guiComponents),
      header (guiComponents, quorvelStates, presetManager, shownDevice),
      connectionPanel (shownDevice, guiComponents),
      effectBypassPanel (shownDevice),
      liveFeaturesPanel (shownDevice, guiComponents, quorvelStates),
      staticFeaturesPanel (shownDevice, guiComponents, quorvelStates),
      footer (shownDevice),
      settings (settingsFile),
      runAddresses (std::move (runAddressesToUse))
{
    setSize (1100, 660);

    // The list of devices comes first: the window shows the first one.
    restoreDevices();

    // Every change of the shown device's trees arrives through its link, once
    // the link has done its part (see linkTreeChanged).
    shownDevice.addListener (this);
    fleet.addListener (this);

    // Nothing goes to any device before the user connects it.
    restoreSettings();
    startRemoteControl();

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
    connectionPanel.quorvelIpLabel.addListener (this);

    // Ticked or unticked while the device is silent: the program starts or stops
    // asking for it, and the status says which.
    connectionPanel.autoReconnectToggle.onClick = [this]
    {
        if (shownLink().getStatus() == DeviceLink::Status::unreachable)
            showLinkStatus();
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
    wireDevicesWindow();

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
    remoteControl.onStateChanged = nullptr;
    remoteControl.close();
    storeSettings();

    stopTimer (hardwareGainTimerId);
    stopTimer (noticeTimerId);

    // The members below go away one by one; no tree change may reach a half-destroyed dispatcher.
    shownDevice.removeListener (this);
    fleet.removeListener (this);
    shownLink().setAutoReconnect (shownLink().getAutoReconnect());
    shownLink().autoReconnectSource = nullptr;
    connectionPanel.quorvelIpLabel.removeListener (this);
    connectionPanel.connectButton.removeListener (this);
    networkSecurityAlert->okDontShowAgainButton.removeListener (this);
}

void MainComponent::restoreSettings()
{
    const auto quorvelIp = shownLink().getAddress();

    if (quorvelIp != connectionPanel.quorvelIpLabel.getText() || runAddresses.quorvelIp.isNotEmpty()
        || settings.getValue (PersistKeys::quorvelIp.toString()).isNotEmpty())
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

    connectionPanel.autoReconnectToggle.setToggleState (shownLink().getAutoReconnect(), juce::dontSendNotification);
    followReconnectBox (shownLink());
}

// The shown device reconnects by itself as the tick box says, whenever it asks.
void MainComponent::followReconnectBox (DeviceLink& link)
{
    link.autoReconnectSource = [this] { return connectionPanel.autoReconnectToggle.getToggleState(); };
}

// The devices: the saved list (persist.devices), whose first device's address
// is persist.quorvel.ip, so that a settings file without a list opens as one
// device at that address. Addresses given for this run take the list's place.
void MainComponent::restoreDevices()
{
    struct Saved
    {
        juce::String name, address;
        bool autoReconnect = false;
    };

    std::vector<Saved> saved;

    if (const auto list = settings.getXmlValue (PersistKeys::devices.toString()))
        for (auto* device : list->getChildWithTagNameIterator ("Device"))
            saved.push_back ({ device->getStringAttribute ("name"), device->getStringAttribute ("address"),
                               device->getBoolAttribute ("autoReconnect") });

    const auto firstAddress = settings.getValue (PersistKeys::quorvelIp.toString());
    const auto firstReconnects = settings.getBoolValue (PersistKeys::autoReconnect.toString(), false);

    if (saved.empty())
        saved.push_back ({ {}, firstAddress, firstReconnects });
    else
    {
        if (firstAddress.isNotEmpty())
            saved.front().address = firstAddress;

        saved.front().autoReconnect = firstReconnects;
    }

    std::vector<Saved> devices = saved;

    if (runAddresses.quorvelIp.isNotEmpty())
    {
        // A device given for this run keeps the name it has in the list.
        devices.clear();

        juce::StringArray addresses { runAddresses.quorvelIp };
        addresses.addArray (runAddresses.moreDevices);

        for (const auto& address : addresses)
        {
            Saved device { {}, address, false };

            for (const auto& known : saved)
                if (DeviceFleet::isValidName (known.name) && Ipv4Address::canonical (known.address) == Ipv4Address::canonical (address))
                    device = { known.name, address, known.autoReconnect };

            devices.push_back (device);
        }
    }

    auto& first = fleet.getLink (0);

    if (DeviceFleet::isValidName (devices.front().name))
        fleet.rename (0, devices.front().name);

    if (devices.front().address.isNotEmpty())
    {
        first.setAddress (devices.front().address);
        first.oscInterface.guiComponents.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP,
                                                      devices.front().address, nullptr);
    }

    first.setAutoReconnect (devices.front().autoReconnect);

    for (size_t i = 1; i < devices.size(); ++i)
    {
        const auto& device = devices[i];
        const auto name = DeviceFleet::isValidName (device.name) && fleet.indexOfName (device.name) < 0 ? device.name
                                                                                                        : juce::String();

        // A list edited by hand may hold what the list would refuse; such a device is left out.
        if (fleet.add (name, device.address) == SUCCESS)
            fleet.getLink (fleet.size() - 1).setAutoReconnect (device.autoReconnect);
    }
}

void MainComponent::storeSettings()
{
    // An address given for this run only leaves the saved one as it was.
    const auto& first = fleet.getLink (0);
    const auto quorvelIp = first.getAddress();
    const auto computerIp = connectionPanel.computerIpComboBox.getText();
    const auto runDevices = runAddresses.quorvelIp.isNotEmpty();

    if (! runDevices || quorvelIp != runAddresses.quorvelIp)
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

    settings.setValue (PersistKeys::autoReconnect.toString(), first.getAutoReconnect());

    // The list of devices, unless it was given for this run. A lone device
    // under its first name needs no list: the file stays as it always was.
    if (runDevices)
        return;

    if (fleet.size() == 1 && first.getName() == "quorvel-1")
    {
        settings.removeValue (PersistKeys::devices.toString());
        return;
    }

    juce::XmlElement list ("Devices");

    for (int i = 0; i < fleet.size(); ++i)
    {
        const auto& link = fleet.getLink (i);
        auto* device = list.createNewChildElement ("Device");
        device->setAttribute ("name", link.getName());
        device->setAttribute ("address", link.getAddress());
        device->setAttribute ("autoReconnect", link.getAutoReconnect());
    }

    settings.setValue (PersistKeys::devices.toString(), &list);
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

    // In the header's free room between the logo and the title, as high as the preset box.
    const auto headerArea = header.getBounds();
    devicesButton.setBounds (juce::Rectangle<int> (headerArea.getX() + sizes.logoWidth + sizes.spacing,
                                                   headerArea.getY() + juce::jmax (0, (headerArea.getHeight() - sizes.topMargin) / 2 - sizes.presetBoxHeight / 2),
                                                   devicesButtonWidth, sizes.presetBoxHeight)
                                 .getIntersection (headerArea));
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
        liveFeaturesPanel.updateAdaptiveGainValues();
    else if (timerID == noticeTimerId)
        showNetworkNoticeOnceWindowHasFocus();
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
// The devices, and the one shown

int MainComponent::getShownDeviceIndex() const
{
    return fleet.indexOf (&shownLink());
}

void MainComponent::showDevice (int index)
{
    if (! juce::isPositiveAndBelow (index, fleet.size()) || index == getShownDeviceIndex())
        return;

    // A question about the device shown until now must not be answered for another.
    for (auto* question : { staticFeaturesPanel.applyAlertWindow.get(), footer.levelModeAlertWindow.get() })
        if (question->isVisible() && ! question->isWaiting)
            question->setVisible (false);

    auto& before = shownLink();
    before.setAutoReconnect (before.getAutoReconnect());
    before.autoReconnectSource = nullptr;

    shownDevice.show (fleet.getLink (index));
    connectionPanel.autoReconnectToggle.setToggleState (shownLink().getAutoReconnect(), juce::dontSendNotification);
    followReconnectBox (shownLink());
    redrawEverything();
    updateWindowTitle();
}

juce::String MainComponent::getWindowTitle() const
{
    const juce::String programName (QC_APPLICATION_NAME);
    const juce::String dash (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));
    auto title = fleet.size() <= 1 ? programName : programName + dash + shownLink().getName();

    // While show-control software listens in, the user sees it.
    if (const auto clients = remoteControl.getClientsText(); clients.isNotEmpty())
        title << dash << clients;

    return title;
}

void MainComponent::startRemoteControl()
{
    RemoteControl::Settings remoteSettings;
    remoteSettings.port = runAddresses.remotePort >= 0 ? runAddresses.remotePort
                                                       : settings.getIntValue (PersistKeys::remoteControlPort.toString(), 0);
    remoteSettings.address = settings.getValue (PersistKeys::remoteControlAddress.toString(), "127.0.0.1");
    remoteSettings.allowedClients = juce::StringArray::fromTokens (settings.getValue (PersistKeys::remoteControlAllow.toString()), ",", "");
    remoteSettings.allowedClients.removeEmptyStrings();
    remoteSettings.allowApply = runAddresses.remoteAllowApply
                                || settings.getBoolValue (PersistKeys::remoteControlAllowApply.toString(), false);

    if (runAddresses.remoteAddress.isNotEmpty())
    {
        remoteSettings.address = runAddresses.remoteAddress;
        settings.setValue (PersistKeys::remoteControlAddress.toString(), runAddresses.remoteAddress);
    }

    if (! runAddresses.remoteAllow.isEmpty())
    {
        remoteSettings.allowedClients = runAddresses.remoteAllow;
        settings.setValue (PersistKeys::remoteControlAllow.toString(), runAddresses.remoteAllow.joinIntoString (","));
    }

    remoteControl.shownDeviceIndex = [this] { return getShownDeviceIndex(); };
    remoteControl.statusText = [this] (DeviceLink::Status status)
    {
        switch (status)
        {
            case DeviceLink::Status::disconnected: return connectionPanel.statusDisconnectedText;
            case DeviceLink::Status::connecting: return connectionPanel.statusConnectingText;
            case DeviceLink::Status::connected: return connectionPanel.statusConnectedText;
            case DeviceLink::Status::unreachable: return connectionPanel.statusUnreachableText;
        }

        return juce::String();
    };
    remoteControl.findPreset = [this] (const juce::String& name)
    {
        // The factory presets and the user's remembered ones; not the list's command entries.
        for (const auto& preset : presetManager.presetHolder)
            if (preset.getType().toString() == name && preset.getNumProperties() > 0)
                return preset;

        return juce::ValueTree();
    };
    remoteControl.onStateChanged = [safeThis = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (safeThis != nullptr)
            safeThis->updateWindowTitle();
    };

    openRemoteControl (remoteSettings);
}

void MainComponent::openRemoteControl (const RemoteControl::Settings& remoteSettings)
{
    const auto result = remoteControl.open (remoteSettings);

    if (result == RemoteControl::OpenResult::off || result == RemoteControl::OpenResult::listening)
        return;

    // The rest of the program runs on; the user is told why the interface is closed.
    const auto reason = remoteControl.getStateText();
    std::cerr << QC_APPLICATION_NAME << ": " << reason << std::endl;

    if (remoteControlAlert == nullptr)
    {
        remoteControlAlert = std::make_unique<CustomAlertWindow> (ERROR_OK);
        remoteControlAlert->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
        remoteControlAlert->setAlwaysOnTop (true);
    }

    remoteControlAlert->setMessage ("ERROR: \n \n" + reason + ".");

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (safeThis != nullptr && safeThis->remoteControlAlert != nullptr)
            safeThis->remoteControlAlert->showOrBringToFront();
    });
}

RemoteControl::OpenResult MainComponent::setRemoteControlSettings (const RemoteControl::Settings& newSettings)
{
    settings.setValue (PersistKeys::remoteControlPort.toString(), newSettings.port);
    settings.setValue (PersistKeys::remoteControlAddress.toString(), newSettings.address);
    settings.setValue (PersistKeys::remoteControlAllow.toString(), newSettings.allowedClients.joinIntoString (","));
    settings.setValue (PersistKeys::remoteControlAllowApply.toString(), newSettings.allowApply);
    openRemoteControl (newSettings);
    return remoteControl.getOpenResult();
}

void MainComponent::updateWindowTitle()
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        if (window->getName() != getWindowTitle())
            window->setName (getWindowTitle());
}

void MainComponent::parentHierarchyChanged()
{
    updateWindowTitle();
}

void MainComponent::fleetDeviceAdded (int)
{
    updateWindowTitle();
}

void MainComponent::fleetDeviceRemoving (int index)
{
    // The shown device goes: its neighbour is shown first.
    if (index == getShownDeviceIndex())
        showDevice (index + 1 < fleet.size() ? index + 1 : index - 1);
}

void MainComponent::fleetDeviceRemoved (int)
{
    updateWindowTitle();
}

void MainComponent::fleetDeviceChanged (int index)
{
    if (index != getShownDeviceIndex())
        return;

    const auto& address = shownLink().getAddress();

    if (connectionPanel.quorvelIpLabel.getText() != address)
        connectionPanel.quorvelIpLabel.setText (address, juce::sendNotification);

    updateWindowTitle();
}

void MainComponent::labelTextChanged (juce::Label* label)
{
    if (label != &connectionPanel.quorvelIpLabel)
        return;

    // The field edits the shown device's address; the list refuses one that another device has.
    errorHandler.handleError (fleet.setAddress (getShownDeviceIndex(), label->getText()));
}

//==============================================================================
// Connect procedure and link status (the shown device's link does the work)

void MainComponent::setStatus (const juce::String& text, juce::Colour colour)
{
    connectionPanel.statusLabel.setText (text, juce::dontSendNotification);
    connectionPanel.statusLabel.setColour (juce::Label::textColourId, colour);
}

void MainComponent::handleConnectionButtonAndLabelOnClick()
{
    auto& link = shownLink();
    auto& panel = connectionPanel;
    fleet.computerIp = panel.computerIpComboBox.getText();

    const auto code = ! link.isOpen() ? link.connect (panel.quorvelIpLabel.getText(), panel.quorvelPortLabel.getText().getIntValue(),
                                                      panel.computerIpComboBox.getText(), panel.computerPortLabel.getText().getIntValue())
                                      : link.disconnect();

    // The receiver fails to bind when another program holds the computer port,
    // most often a second copy of this one.
    if (code == OSC_RECEIVER_CONNECT_FAILED)
        errorHandler.handleError (code, "The computer port " + panel.computerPortLabel.getText().trim()
                                            + " is in use by another program, perhaps another copy of quorvelControl. "
                                              "Only one program on this computer can talk to the quorvel.");
    else
        errorHandler.handleError (code);
}

void MainComponent::connectEveryDevice()
{
    connectionPanel.connectButton.triggerClick();

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (safeThis == nullptr)
            return;

        auto& devices = safeThis->fleet;
        devices.computerIp = safeThis->connectionPanel.computerIpComboBox.getText();

        for (int i = 0; i < devices.size(); ++i)
            if (i != safeThis->getShownDeviceIndex() && ! devices.getLink (i).isOpen())
                devices.connect (i);
    });
}

void MainComponent::linkStatusChanged (DeviceLink&)
{
    showLinkStatus();
}

// The connection panel, the cover and "Apply New Settings" as the shown
// device's link stands.
void MainComponent::showLinkStatus()
{
    auto& panel = connectionPanel;
    const auto status = shownLink().getStatus();

    panel.setConnectButtonState (shownLink().isOpen() ? 1 : 0);
    panel.setLinkedAddress (status != DeviceLink::Status::disconnected ? oscInterface().getDeviceAddress() : juce::String());
    panel.setStaticIpButton.setEnabled (status == DeviceLink::Status::connected);
    connectionRequiredLabel.setVisible (status != DeviceLink::Status::connected);

    switch (status)
    {
        case DeviceLink::Status::disconnected:
            setStatus (panel.statusDisconnectedText, colours.pink);
            staticFeaturesPanel.setApplyButtonEnabled (false);
            break;
        case DeviceLink::Status::connecting:
            setStatus (panel.statusConnectingText, colours.pink);
            break;
        case DeviceLink::Status::connected:
            setStatus (panel.statusConnectedText, colours.green);
            break;
        case DeviceLink::Status::unreachable:
            // While the link asks for the device by itself, the status says so.
            setStatus (shownLink().isRetrying() ? panel.statusReconnectingText : panel.statusUnreachableText, colours.pink);
            staticFeaturesPanel.setApplyButtonEnabled (false);
            break;
    }
}

void MainComponent::linkCameUp (DeviceLink&, bool wasRequestPending)
{
    for (auto& toggle : effectBypassPanel.bypassToggles)
        effectBypassPanel.setToggleStateWithoutSending (toggle.get(), (bool) quorvelStates[juce::Identifier (toggle->getComponentID())]);

    // The link has withdrawn the request; one that was pending is named.
    footer.withdrawRequestOnLinkUp (wasRequestPending);
    redrawFromDeviceState();
}

void MainComponent::linkHeartbeatTicked (DeviceLink&)
{
    if ((bool) quorvelStates[QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE])
        return;

    staticFeaturesPanel.setApplyButtonEnabled (staticFeaturesPanel.hasStagedChanges());
}

void MainComponent::linkLevelModeApplied (DeviceLink&, bool lineLevel, bool)
{
    footer.setLineLevelModeIndicator (lineLevel);
    header.enablePresetsAccordingToLineMode (lineLevel);
    showLevelMode (lineLevel);
    redrawFromDeviceState();
}

// The static panel's buttons and the range's scale for a level mode.
void MainComponent::showLevelMode (bool lineLevelModeActive)
{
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
    }

    liveFeaturesPanel.setAdaptiveGainScale (lineLevelModeActive);
}

//==============================================================================
// Device-state dispatch: the screen's part (the link sends)

void MainComponent::linkTreeChanged (DeviceLink&, juce::ValueTree& tree, const juce::Identifier& property)
{
    valueTreePropertyChanged (tree, property);
}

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
    const auto& link = shownLink();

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
    else if (property == Ids::PRE_AMP_STATE || property == Ids::PHANTOM_POWER_STATE)
    {
        // The link has staged the reported value in the GUI tree.
        showStaticFeatureStates();
    }
    else if (property == Ids::PAD_GAIN_MULTIPLIER)
    {
        live.outputPadComboBox.setSelectedId (quorvelStates.hasProperty (property) ? (int) value + 1 : 0, juce::dontSendNotification);
    }
    else if (property == Ids::ENGLISH_CALIBRATION)
    {
        const auto text = value.toString();
        live.englishCalibrationToggle.setToggleState (text == "1" || text == "true" || text == "True",
                                                       juce::dontSendNotification);
    }
    else if (property == Ids::QUORVELER_VERSION)
    {
        footer.setVersionText (quorvelStates.hasProperty (property) ? versionPrefix + " | quorvel " + value.toString()
                                                                    : versionPrefix);
    }
    else if (property == Ids::HARDWARE_GAIN)
    {
        live.updateAdaptiveGainValues();
    }
    else if (property == Ids::ADAPTIVE_GAIN_MAX)
    {
        const auto maximum = (double) value;

        // The link has pushed the minimum along when the maximum reached it.
        if (link.lastAdaptiveGainMin >= (float) maximum)
        {
            live.adaptiveGainSlider.setMinValue (maximum, juce::dontSendNotification, false);
        }
        else if (live.adaptiveGainSlider.getMinValue() > maximum)
        {
            // The lower thumb has not caught up with the last minimum yet (the slider
            // starts at 0 to 0); place it there so the new maximum is not clamped.
            live.adaptiveGainSlider.setMinValue (link.lastAdaptiveGainMin, juce::dontSendNotification, false);
        }

        live.adaptiveGainSlider.setMaxValue (maximum, juce::dontSendNotification, false);
        live.adaptiveGainSlider.updateText();
    }
    else if (property == Ids::ADAPTIVE_GAIN_MIN)
    {
        const auto minimum = (double) value;

        if ((float) minimum >= link.lastAdaptiveGainMax)
        {
            live.adaptiveGainSlider.setMaxValue (minimum, juce::dontSendNotification, false);
        }
        else if (live.adaptiveGainSlider.getMaxValue() < minimum)
        {
            // The upper thumb has not caught up with the last maximum yet (the slider
            // starts at 0 to 0); place it there so the new minimum is not clamped.
            live.adaptiveGainSlider.setMaxValue (link.lastAdaptiveGainMax, juce::dontSendNotification, false);
        }

        live.adaptiveGainSlider.setMinValue (minimum, juce::dontSendNotification, false);
        live.adaptiveGainSlider.updateText();
    }
    else if (property == Ids::DENOISER_STRENGTH)
    {
        const auto strength = (float) (double) value;
        live.denoiserSlider.setValue (100.0f * strength, juce::dontSendNotification);

        const auto percent = live.denoiserSlider.getValue();
        live.denoiserAdviceLabel.setVisible (percent <= 10.0);
        live.denoiserWarningLabel.setVisible (percent >= 55.0);
    }
    else if (property == Ids::LOW_CUT_FREQUENCY)
    {
        live.lowCutSlider.setValue ((float) (double) value, juce::dontSendNotification);
    }
    else if (property == Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN || property == Ids::GRAPHIC_EQ_GAINS)
    {
        // The bands as the link holds them.
        showEqualiserBands();
    }
}

void MainComponent::showEqualiserBands()
{
    auto& eq = liveFeaturesPanel.graphicEq;
    const auto& bands = shownLink().equaliser;

    for (int i = 0; i < eq.numBands && i < EqualiserBands::numBands; ++i)
        eq.bands.getUnchecked (i)->slider.setValue (bands.getGain (i), juce::dontSendNotification);

    eq.repaint();
}

void MainComponent::applyBypassRule (const juce::Identifier& property)
{
    for (auto& toggle : effectBypassPanel.bypassToggles)
        if (toggle->getComponentID() == property.toString())
            effectBypassPanel.setToggleStateWithoutSending (toggle.get(), (int) quorvelStates[property] != 0);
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

// Another device is shown: every control from its own state, nothing sent.
void MainComponent::redrawEverything()
{
    namespace Ids = QuorvelStatePropertyIds;
    auto& link = shownLink();
    auto& live = liveFeaturesPanel;

    connectionPanel.quorvelIpLabel.setText (link.getAddress(), juce::dontSendNotification);
    showLinkStatus();

    // The level mode, its request and the range's scale.
    const auto lineLevel = link.isLineLevelModeShown();
    footer.showLevelState (lineLevel, link.isLevelSwitchRequested());
    header.presetBox.setSelectedItemIndex (-1, juce::dontSendNotification);
    header.enablePresetsAccordingToLineMode (lineLevel);
    showLevelMode (lineLevel);
    live.hardwareGainHistory.clear();

    for (const auto& id : { Ids::SPEECH_DETECTED, Ids::CALIBRATION_STATUS, Ids::AUDIO_RECORDER_STATUS, Ids::PAD_GAIN_MULTIPLIER,
                            Ids::ENGLISH_CALIBRATION, Ids::QUORVELER_VERSION, Ids::LOW_CUT_FREQUENCY })
        dispatchDeviceState (id);

    // Clipping overrides speech on the LED only when it was reported.
    if (quorvelStates.hasProperty (Ids::CLIPPING_DETECTED))
        dispatchDeviceState (Ids::CLIPPING_DETECTED);

    if (quorvelStates.hasProperty (Ids::DENOISER_STRENGTH))
    {
        dispatchDeviceState (Ids::DENOISER_STRENGTH);
    }
    else
    {
        live.denoiserSlider.setValue (0.0, juce::dontSendNotification);
        live.denoiserAdviceLabel.setVisible (false);
        live.denoiserWarningLabel.setVisible (false);
    }

    if (! quorvelStates.hasProperty (Ids::ADAPTIVE_GAIN_MIN) && ! quorvelStates.hasProperty (Ids::ADAPTIVE_GAIN_MAX))
        live.adaptiveGainSlider.setMinAndMaxValues (0.0, 0.0, juce::dontSendNotification);

    showEqualiserBands();

    for (auto& toggle : effectBypassPanel.bypassToggles)
        toggle->setToggleState ((bool) quorvelStates[juce::Identifier (toggle->getComponentID())], juce::dontSendNotification);

    staticFeaturesPanel.phantomPowerAdviceLabel.setVisible (false);
    redrawFromDeviceState();
    staticFeaturesPanel.phantomPowerAdviceLabel.setVisible (staticFeaturesPanel.phantomPowerLed.showRing);
    staticFeaturesPanel.setApplyButtonEnabled (link.getStatus() == DeviceLink::Status::connected && ! lineLevel
                                               && staticFeaturesPanel.hasStagedChanges());
    repaint();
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

//==============================================================================
// The Devices window: what only the main window can do for the list

void MainComponent::wireDevicesWindow()
{
    addAndMakeVisible (devicesButton);
    devicesButton.setColour (juce::TextButton::buttonColourId, colours.background);
    devicesButton.setTitle ("Devices");
    devicesButton.setTooltip ("Show the list of devices (Ctrl+D)");
    devicesButton.onClick = [this] { devicesWindow.showWindow(); };
    devicesWindow.listenForShortcutIn (*this);

    auto& actions = devicesWindow.content().actions;
    actions.shownIndex = [this] { return getShownDeviceIndex(); };
    actions.showDevice = [this] (int index) { showDevice (index); };
    actions.toggleShownConnection = [this] { handleConnectionButtonAndLabelOnClick(); };
    actions.useConnectionSettings = [this]
    {
        fleet.computerIp = connectionPanel.computerIpComboBox.getText();
        fleet.devicePort = connectionPanel.quorvelPortLabel.getText().getIntValue();
        fleet.computerPort = connectionPanel.computerPortLabel.getText().getIntValue();
    };
    actions.statusText = [this] (const DeviceLink& link)
    {
        switch (link.getStatus())
        {
            case DeviceLink::Status::disconnected: return connectionPanel.statusDisconnectedText;
            case DeviceLink::Status::connecting: return connectionPanel.statusConnectingText;
            case DeviceLink::Status::connected: return connectionPanel.statusConnectedText;
            case DeviceLink::Status::unreachable:
                return link.isRetrying() ? connectionPanel.statusReconnectingText : connectionPanel.statusUnreachableText;
        }

        return juce::String();
    };

    // A factory preset brings its notice, as when it is chosen in the header.
    actions.presetApplied = [this] (int presetIndex)
    {
        if (presetIndex >= 1 && presetIndex <= 6 && ! header.dontShowPresetDisclaimerAgain)
            header.presetDisclaimerAlert->showOrBringToFront();
    };

    connectionPanel.onStaticIpSet = [this] (const juce::String& address)
    {
        devicesWindow.content().offerAddress (shownLink(), address);
    };

    trafficMonitor.listDevices = [this]
    {
        std::vector<std::pair<juce::String, juce::String>> devices;

        for (int i = 0; i < fleet.size(); ++i)
        {
            const auto& link = fleet.getLink (i);
            devices.emplace_back (Ipv4Address::canonical (link.getAddress().upToFirstOccurrenceOf ("/", false, false).trim()),
                                  link.getName());
        }

        return devices;
    };
}
