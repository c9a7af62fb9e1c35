#include "app/MainComponent.h"

#include "access/ReadingOrderTraverser.h"

MainComponent::MainComponent (juce::PropertiesFile& settingsFile, RunAddresses runAddresses)
    : savedSettings (settingsFile, std::move (runAddresses)),
      networkSecurityAlert (std::make_unique<CustomAlertWindow> (OK_DONT_SHOW_AGAIN)),
      quorvelStates (shownDevice.quorvelStates),
      guiComponents (shownDevice.guiComponents),
      header (guiComponents, quorvelStates, presetManager, shownDevice),
      connectionPanel (shownDevice, guiComponents),
      effectBypassPanel (shownDevice),
      liveFeaturesPanel (shownDevice, guiComponents, quorvelStates),
      staticFeaturesPanel (shownDevice, guiComponents, quorvelStates),
      footer (shownDevice)
{
    setSize (1100, 660);

    // The list of devices comes first: the window shows the first one.
    savedSettings.restoreDevices (fleet);

    // Every change of the shown device's trees arrives through its link, once
    // the link has done its part; the router hands it to the panel that shows it.
    connection = std::make_unique<ConnectionController> (connectionPanel, shownDevice, fleet, connectionRequiredLabel, errorHandler);
    router = std::make_unique<ShownStateRouter> (shownDevice);

    for (ShownStateView* view : std::initializer_list<ShownStateView*> { connection.get(), &footer, &header, &liveFeaturesPanel,
                                                                           &effectBypassPanel, &staticFeaturesPanel })
        router->addView (*view);

    fleet.addListener (this);

    // Nothing goes to any device before the user connects it.
    restoreSettings();
    wireRemoteControl();
    remoteSetup.start();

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

    for (juce::Component* panel : std::initializer_list<juce::Component*> { &header, &connectionPanel, &effectBypassPanel,
                                                                             &liveFeaturesPanel, &staticFeaturesPanel, &footer })
        addAndMakeVisible (panel);

    guiComponents.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP,
                               connectionPanel.quorvelIpLabel.getText(), nullptr);

    liveFeaturesPanel.setReturnValues (presetManager.presetHolder.getChild (0)); // the same for both level modes
    startTimer (hardwareGainTimerId, hardwareGainPeriodMs);

    setUpCover();
    wireButtons();
    wireDevicesWindow();

    // Keyboard and screen-reader use, once every control is in place.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    keyboardAccess.attachToControls();
}

std::unique_ptr<juce::ComponentTraverser> MainComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrderTraverser> (*this);
}

MainComponent::~MainComponent()
{
    storeSettings();

    stopTimer (hardwareGainTimerId);
    stopTimer (noticeTimerId);

    // The members below go away one by one; no change may reach a half-destroyed panel.
    fleet.removeListener (this);
    router.reset();
    connection.reset();
    networkSecurityAlert->okDontShowAgainButton.removeListener (this);
}

void MainComponent::restoreSettings()
{
    const auto values = savedSettings.loadWindowValues();
    const auto checkAddress = shownLink().getAddress() != connectionPanel.quorvelIpLabel.getText()
                              || savedSettings.firstAddressWasGiven();
    connection->restore (values.computerIp, checkAddress);

    header.dontShowPresetDisclaimerAgain = values.dontShowPresetDisclaimerAgain;
    staticFeaturesPanel.dontShowApplyAlert = values.dontShowApplyAlertAgain;
    dontShowNetworkSecurityDisclaimerAgain = values.dontShowNetworkSecurityDisclaimerAgain;

    if (values.presetDirectory.isNotEmpty())
        presetManager.setLastOpenedPresetDirectory (values.presetDirectory);

    // The user's presets come back in the order they were listed.
    if (values.userPresetFiles.has_value())
    {
        presetManager.restoreUserPresetFiles (*values.userPresetFiles);
        presetManager.fillPresetBox (header.presetBox);

        // A remembered file that no longer passes is named once the window is up, as other start-up errors are.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safeThis != nullptr)
                safeThis->presetManager.reportUnreadablePresets();
        });
    }
}

void MainComponent::storeSettings()
{
    SavedSettings::WindowValues values;
    values.computerIp = connectionPanel.computerIpComboBox.getText();
    values.dontShowPresetDisclaimerAgain = header.dontShowPresetDisclaimerAgain;
    values.dontShowApplyAlertAgain = staticFeaturesPanel.dontShowApplyAlert;
    values.dontShowNetworkSecurityDisclaimerAgain = dontShowNetworkSecurityDisclaimerAgain;
    values.presetDirectory = presetManager.getLastOpenedPresetDirectory().getFullPathName();
    values.userPresetFiles = presetManager.getUserPresetFiles();

    savedSettings.storeWindowValues (values);
    savedSettings.storeDevices (fleet);
}

void MainComponent::setUpCover()
{
    addAndMakeVisible (connectionRequiredLabel);
    connectionRequiredLabel.setText ("Connection to quorvel required.", juce::dontSendNotification);
    connectionRequiredLabel.setJustificationType (juce::Justification::centred);
    connectionRequiredLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    connectionRequiredLabel.setColour (juce::Label::backgroundColourId, colours.background.withAlpha ((juce::uint8) 0xcc));
    connectionRequiredLabel.setFont (juce::Font (22.0f, juce::Font::plain));
    connectionRequiredLabel.setAlwaysOnTop (true);
}

void MainComponent::wireButtons()
{
    footer.enableAllWarningsButton.onClick = [this]
    {
        staticFeaturesPanel.dontShowApplyAlert = false;
        header.dontShowPresetDisclaimerAgain = false;
        dontShowNetworkSecurityDisclaimerAgain = false;
    };

    // Above the cover: the traffic matters most while the device does not answer.
    addAndMakeVisible (trafficButton);
    trafficButton.setColour (juce::TextButton::buttonColourId, colours.background);
    trafficButton.setTooltip ("Show what the program and the device said (Ctrl+T)");
    trafficButton.setAlwaysOnTop (true);
    trafficButton.onClick = [this] { trafficMonitor.showWindow(); };
    trafficMonitor.listenForShortcutIn (*this);

    addAndMakeVisible (devicesButton);
    devicesButton.setColour (juce::TextButton::buttonColourId, colours.background);
    devicesButton.setTitle ("Devices");
    devicesButton.setTooltip ("Show the list of devices (Ctrl+D)");
    devicesButton.onClick = [this] { devicesWindow.showWindow(); };
    devicesWindow.listenForShortcutIn (*this);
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
    footer.setNoticeRightEdge (trafficButton.getX() - footer.getX() - sizes.spacing);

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

    router->show (fleet.getLink (index));
    repaint();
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
    if (index == getShownDeviceIndex())
        updateWindowTitle();
}

//==============================================================================
// The remote control and the Devices window: what only the main window knows

void MainComponent::wireRemoteControl()
{
    remoteControl.shownDeviceIndex = [this] { return getShownDeviceIndex(); };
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
}

RemoteControl::OpenResult MainComponent::setRemoteControlSettings (const RemoteControl::Settings& newSettings)
{
    return remoteSetup.change (newSettings);
}

void MainComponent::wireDevicesWindow()
{
    auto& actions = devicesWindow.content().actions;
    actions.shownIndex = [this] { return getShownDeviceIndex(); };
    actions.showDevice = [this] (int index) { showDevice (index); };
    actions.toggleShownConnection = [this] { handleConnectionButtonAndLabelOnClick(); };
    actions.useConnectionSettings = [this] { connection->useConnectionSettings(); };

    // A factory preset brings its notice, as when it is chosen in the header.
    actions.presetApplied = [this] (int presetIndex)
    {
        if (PresetManager::bringsFactoryNotice (presetIndex) && ! header.dontShowPresetDisclaimerAgain)
            header.presetDisclaimerAlert->showOrBringToFront();
    };

    connectionPanel.onStaticIpSet = [this] (const juce::String& address)
    {
        devicesWindow.content().offerAddress (shownLink(), address);
    };

    trafficMonitor.listDevices = [this] { return fleet.listAddressesAndNames(); };
}
