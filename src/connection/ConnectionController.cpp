#include "connection/ConnectionController.h"

ConnectionController::ConnectionController (ConnectionPanel& panelToUse, ShownDevice& shownDeviceToUse, DeviceFleet& fleetToUse,
                                            juce::Component& coverToUse, ErrorHandler& errorsToUse)
    : panel (panelToUse),
      shownDevice (shownDeviceToUse),
      fleet (fleetToUse),
      cover (coverToUse),
      errors (errorsToUse)
{
    panel.connectButton.addListener (this);
    panel.quorvelIpLabel.addListener (this);
    fleet.addListener (this);

    // Ticked or unticked while the device is silent: the program starts or stops
    // asking for it, and the status says which.
    panel.autoReconnectToggle.onClick = [this]
    {
        if (shownDevice.link().getStatus() == DeviceLink::Status::unreachable)
            showLinkStatus();
    };
}

ConnectionController::~ConnectionController()
{
    panel.autoReconnectToggle.onClick = nullptr;
    letGoOfShownLink();
    fleet.removeListener (this);
    panel.quorvelIpLabel.removeListener (this);
    panel.connectButton.removeListener (this);
}

int ConnectionController::shownIndex() const
{
    return fleet.indexOf (&shownDevice.link());
}

void ConnectionController::restore (const juce::String& computerIp, bool checkAddress)
{
    if (checkAddress)
    {
        // The panel checks the address as if it had been typed, once the main
        // window is on screen: its error is centred over that window.
        panel.quorvelIpLabel.setText (shownDevice.link().getAddress(), juce::dontSendNotification);

        juce::MessageManager::callAsync ([safePanel = juce::Component::SafePointer<ConnectionPanel> (&panel)]
        {
            if (safePanel != nullptr)
                safePanel->labelTextChanged (&safePanel->quorvelIpLabel);
        });
    }

    if (computerIp.isNotEmpty())
        panel.computerIpComboBox.setText (computerIp);

    panel.autoReconnectToggle.setToggleState (shownDevice.link().getAutoReconnect(), juce::dontSendNotification);
    followReconnectBox();
}

// The shown device reconnects by itself as the tick box says, whenever it asks.
void ConnectionController::followReconnectBox()
{
    shownDevice.link().autoReconnectSource = [safeThis = juce::WeakReference<ConnectionController> (this)]
    {
        return safeThis != nullptr && safeThis->panel.autoReconnectToggle.getToggleState();
    };
}

// The link keeps the box's last word as its own.
void ConnectionController::letGoOfShownLink()
{
    auto& link = shownDevice.link();
    link.setAutoReconnect (link.getAutoReconnect());
    link.autoReconnectSource = nullptr;
}

void ConnectionController::buttonClicked (juce::Button* button)
{
    if (button == &panel.connectButton)
        toggleShownConnection();
}

void ConnectionController::toggleShownConnection()
{
    auto& link = shownDevice.link();
    fleet.computerIp = panel.computerIpComboBox.getText();

    const auto code = ! link.isOpen() ? link.connect (panel.quorvelIpLabel.getText(), panel.quorvelPortLabel.getText().getIntValue(),
                                                      panel.computerIpComboBox.getText(), panel.computerPortLabel.getText().getIntValue())
                                      : link.disconnect();

    // The receiver fails to bind when another program holds the computer port,
    // most often a second copy of this one.
    if (code == OSC_RECEIVER_CONNECT_FAILED)
        errors.handleError (code, "The computer port " + panel.computerPortLabel.getText().trim()
                                      + " is in use by another program, perhaps another copy of quorvelControl. "
                                        "Only one program on this computer can talk to the quorvel.");
    else
        errors.handleError (code);
}

void ConnectionController::connectEveryDevice()
{
    panel.connectButton.triggerClick();

    juce::MessageManager::callAsync ([safeThis = juce::WeakReference<ConnectionController> (this)]
    {
        if (safeThis == nullptr)
            return;

        auto& devices = safeThis->fleet;
        devices.computerIp = safeThis->panel.computerIpComboBox.getText();

        for (int i = 0; i < devices.size(); ++i)
            if (i != safeThis->shownIndex() && ! devices.getLink (i).isOpen())
                devices.connect (i);
    });
}

void ConnectionController::useConnectionSettings()
{
    fleet.computerIp = panel.computerIpComboBox.getText();
    fleet.devicePort = panel.quorvelPortLabel.getText().getIntValue();
    fleet.computerPort = panel.computerPortLabel.getText().getIntValue();
}

void ConnectionController::labelTextChanged (juce::Label* label)
{
    if (label != &panel.quorvelIpLabel)
        return;

    // The field edits the shown device's address; the list refuses one that another device has.
    errors.handleError (fleet.setAddress (shownIndex(), label->getText()));
}

void ConnectionController::fleetDeviceChanged (int index)
{
    if (index != shownIndex())
        return;

    const auto& address = shownDevice.link().getAddress();

    if (panel.quorvelIpLabel.getText() != address)
        panel.quorvelIpLabel.setText (address, juce::sendNotification);
}

std::vector<juce::Identifier> ConnectionController::stagedProperties() const
{
    return { GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP };
}

void ConnectionController::showStagedState (const juce::Identifier& property)
{
    const auto text = shownDevice.guiComponents[property].toString();

    if (panel.quorvelIpLabel.getText() != text)
        panel.quorvelIpLabel.setText (text, juce::sendNotification);
}

void ConnectionController::shownDeviceLeaving()
{
    letGoOfShownLink();
}

void ConnectionController::showWholeDevice()
{
    auto& link = shownDevice.link();
    panel.autoReconnectToggle.setToggleState (link.getAutoReconnect(), juce::dontSendNotification);
    followReconnectBox();
    panel.quorvelIpLabel.setText (link.getAddress(), juce::dontSendNotification);
    showLinkStatus();
}

void ConnectionController::linkStatusChanged (DeviceLink&)
{
    showLinkStatus();
}

void ConnectionController::setStatus (const juce::String& text, juce::Colour colour)
{
    panel.statusLabel.setText (text, juce::dontSendNotification);
    panel.statusLabel.setColour (juce::Label::textColourId, colour);
}

// The connection panel and the cover as the shown device's link stands.
void ConnectionController::showLinkStatus()
{
    const auto& link = shownDevice.link();
    const auto status = link.getStatus();

    panel.setConnectButtonState (link.isOpen() ? 1 : 0);
    panel.setLinkedAddress (status != DeviceLink::Status::disconnected ? shownDevice.getDeviceAddress() : juce::String());
    panel.setStaticIpButton.setEnabled (status == DeviceLink::Status::connected);
    cover.setVisible (status != DeviceLink::Status::connected);

    // While the link asks for the device by itself, the status says so.
    setStatus (LinkStatusText::of (link), status == DeviceLink::Status::connected ? colours.green : colours.pink);
}
