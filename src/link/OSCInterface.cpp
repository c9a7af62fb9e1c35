/*
 * Turns property names and values into OSC messages for one device, and passes the messages it
 * sends back into its state tree. Outgoing messages all go through send, which counts and records
 * what the socket took. Arrivals from both listener interfaces meet in handleMessage, where the
 * guard may hold a value back or alter it. The sender has to be open before connectReceiver is
 * called, because that method first tells the device where to answer. A senderPort of -1 marks the
 * sender as closed.
 */
#include "link/OSCInterface.h"

#include "common/Ipv4Address.h"
#include "link/DeviceMessageStore.h"
#include "link/DeviceSettings.h"

namespace
{
    // juce::OSCAddressPattern throws on malformed text, so sendAndReport tests the full address
    // here first. Printable ASCII without spaces or '#' passes: "/quorvel/HardwareGain" does,
    // "/quorvel/Low Cut" does not, and an empty string fails at the first test.
    bool isSendableAddress (const juce::String& address)
    {
        if (! address.startsWithChar ('/'))
            return false;

        for (auto p = address.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c <= ' ' || c >= 0x7f || c == '#')
                return false;
        }

        return true;
    }

    bool isValidPort (int port)
    {
        return port >= 1 && port <= 65535;
    }
} // namespace

OSCInterface::OSCInterface()
    : OSCInterface (std::make_unique<OSCDatagramReceiver>(), std::make_unique<TrafficRecorder>())
{
}

// The references are bound to the two objects before the pointers move. Moving a unique_ptr leaves
// its object where it is, so receiver and traffic stay valid. Only this constructor attaches the
// recorder to the receiver.
OSCInterface::OSCInterface (std::unique_ptr<OSCDatagramReceiver> receiverToOwn, std::unique_ptr<TrafficRecorder> trafficToOwn)
    : OSCInterface (*receiverToOwn, *trafficToOwn)
{
    // Made for this interface alone, so owned by it.
    ownReceiver = std::move (receiverToOwn);
    ownTraffic = std::move (trafficToOwn);
    receiver.setTrafficRecorder (&traffic);
}

OSCInterface::OSCInterface (OSCDatagramReceiver& sharedReceiver, TrafficRecorder& sharedTraffic)
    : receiver (sharedReceiver),
      traffic (sharedTraffic)
{
    // The type of the var chooses the OSC type: a double leaves as float32, an int (a coded band
    // gain) as int32, anything else as text. The guard therefore picks the wire type through the
    // value it passes.
    userChanges.resend = [this] (const juce::String& name, const juce::var& value)
    {
        if (value.isDouble())
            sendOscMessage (name, (float) (double) value);
        else if (value.isInt())
            sendOscMessage (name, (int) value);
        else
            sendOscMessage (name, value.toString());
    };
}

OSCInterface::~OSCInterface()
{
    // The receiver was given this pointer by addRoute and by join, so both are withdrawn while the
    // object is still whole. A shared receiver must outlive the interface.
    receiver.removeRoute (this);
    receiver.leave (this);
}

// Claims the route before opening the socket and stores the address and port only after both have
// succeeded, so each early return leaves those two fields as they were.
ErrorCode OSCInterface::connectSender (juce::String host, int port)
{
    if (! isValidPort (port))
        return INVALID_OSC_PORT;

    // Only a numeric IPv4 address can be matched against the sender of incoming
    // datagrams, so only such an address opens the link.
    const auto address = Ipv4Address::canonical (host.trim());

    if (address.isEmpty())
        return OSC_SENDER_CONNECT_FAILED;

    // Each device is known by its address: two links to one address could not
    // tell their answers apart.
    if (! receiver.addRoute (address, this))
        return DEVICE_ADDRESS_TAKEN;

    if (! sender.connect (address, port))
    {
        // The route already points to the new address. A link that had an address before takes
        // that one back; a first connection gives its route up.
        if (deviceAddress.isNotEmpty())
            receiver.addRoute (deviceAddress, this);
        else
            receiver.removeRoute (this);

        return OSC_SENDER_CONNECT_FAILED;
    }

    deviceAddress = address;
    senderPort = port;
    // Values the user set before this connection must not be sent again by the guard's heartbeat
    // or hold back the first reports.
    userChanges.forgetUserValues();
    return SUCCESS;
}

ErrorCode OSCInterface::disconnectSender()
{
    // Repeats still owed would otherwise go out on later heartbeat ticks: to the next device the
    // sender is opened for, or, while it is closed, as OSC_SENDER_NOT_CONNECTED errors to onError.
    levelSwitchRequest.forget();
    sender.disconnect();
    senderPort = -1;
    deviceAddress = {};
    receiver.removeRoute (this);
    userChanges.forgetUserValues();
    return SUCCESS;
}

ErrorCode OSCInterface::connectReceiver (juce::String hostIp, int port)
{
    if (! isValidPort (port))
        return INVALID_OSC_PORT;

    juce::OSCMessage hostMessage { juce::OSCAddressPattern (addressPrefix + GuiComponentPropertyIds::QUORVEL_HOST_IP.toString()) };
    hostMessage.addString (hostIp.trim());

    // Uses send directly, so a failure is returned to the caller and does not reach onError. The
    // message carries the address alone, not the port.
    if (senderPort == -1 || send (hostMessage) != SUCCESS)
        return OSC_SEND_FAILED;

    if (! receiver.join (this, port))
        return OSC_RECEIVER_CONNECT_FAILED;

    receiverPort = port;
    return SUCCESS;
}

ErrorCode OSCInterface::disconnectReceiver()
{
    if (receiverPort != -1 && ! receiver.leave (this))
        return OSC_RECEIVER_DISCONNECT_FAILED;

    receiver.discardWaiting (this);
    receiverPort = -1;
    return SUCCESS;
}

ErrorCode OSCInterface::send (const juce::OSCMessage& message)
{
    // OSC travels here over UDP, so success means the socket took the message, not that the device
    // received it.
    if (! sender.send (message))
        return OSC_SEND_FAILED;

    traffic.countSent();
    ++messagesSent;

    if (traffic.isRecording())
        traffic.record (TrafficEvent::forMessage (TrafficEvent::Direction::toDevice, deviceAddress, senderPort, message));

    return SUCCESS;
}

bool OSCInterface::sendAndReport (juce::String name, const juce::OSCArgument* argument)
{
    auto code = SUCCESS;

    if (senderPort == -1)
    {
        code = OSC_SENDER_NOT_CONNECTED;
    }
    else
    {
        const auto address = addressPrefix + name;

        if (! isSendableAddress (address))
        {
            code = OSC_SEND_FAILED;
        }
        else
        {
            juce::OSCMessage message { juce::OSCAddressPattern (address) };

            if (argument != nullptr)
                message.addArgument (*argument);

            code = send (message);
        }
    }

    if (code == SUCCESS)
        return false;

    if (onError != nullptr)
        onError (code);

    return true;
}

bool OSCInterface::sendOscMessage (juce::String name)
{
    return sendAndReport (std::move (name), nullptr);
}

bool OSCInterface::sendOscMessage (juce::String name, float value)
{
    const juce::OSCArgument argument (value);
    return sendAndReport (std::move (name), &argument);
}

bool OSCInterface::sendOscMessage (juce::String name, int value)
{
    const juce::OSCArgument argument ((juce::int32) value);
    return sendAndReport (std::move (name), &argument);
}

bool OSCInterface::sendOscMessage (juce::String name, juce::String value)
{
    const juce::OSCArgument argument (value);
    return sendAndReport (std::move (name), &argument);
}

// The address goes first, so the device knows where to answer when the request for its states
// arrives. The request is sent even if the address failed.
ErrorCode OSCInterface::sendReconnectRequest (const juce::String& hostIp)
{
    if (senderPort == -1)
        return OSC_SENDER_NOT_CONNECTED;

    juce::OSCMessage hostMessage { juce::OSCAddressPattern (addressPrefix + GuiComponentPropertyIds::QUORVEL_HOST_IP.toString()) };
    hostMessage.addString (hostIp.trim());
    const auto hostCode = send (hostMessage);

    const auto requestCode = send (juce::OSCMessage { juce::OSCAddressPattern (addressPrefix + GuiComponentPropertyIds::UPDATE_STATES_REQUEST.toString()) });
    return hostCode != SUCCESS ? hostCode : requestCode;
}

// A var of another type, such as a bool or a void value, matches no branch and sends nothing.
void OSCInterface::sendValueByKind (const juce::String& name, const juce::var& value)
{
    if (value.isDouble())
        sendOscMessage (name, (float) (double) value);
    else if (value.isInt())
        sendOscMessage (name, (int) value);
    else if (value.isString())
        sendOscMessage (name, value.toString());
}

bool OSCInterface::sendLevelSwitchRequest (int value)
{
    // Noted before the send, so a request whose first send fails is still repeated. With the
    // default of three repeats, one call leads to up to four messages: one now and one on each of
    // the next three ticks.
    levelSwitchRequest.sent (value);
    return sendOscMessage (GuiComponentPropertyIds::SWITCH_LINE_LEVEL_MODE_AFTER_RESTART.toString(), value);
}

void OSCInterface::repeatLevelSwitchRequest()
{
    // The test is whether a repeat is due, not whether the value is nonzero: a request of 0 is
    // repeated too.
    if (const auto value = levelSwitchRequest.takeRepeat())
        sendOscMessage (GuiComponentPropertyIds::SWITCH_LINE_LEVEL_MODE_AFTER_RESTART.toString(), *value);
}

void OSCInterface::sendSingleValueTreePropertyAsOscMessage (const juce::ValueTree& tree, const juce::Identifier& id)
{
    if (! tree.isValid() || ! tree.hasProperty (id))
        return;

    sendValueByKind (id.toString(), tree[id]);
}

void OSCInterface::sendValueTreePropertiesAsOscMessages (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto id = tree.getPropertyName (i);

        // A setting goes out with the type its own control sends, whoever put it
        // in the tree: a preset stores text, which a device may not take.
        if (! DeviceSettings::isMessageOnly (id))
            sendValueByKind (id.toString(), DeviceSettings::toWireValue (id.toString(), tree[id]));
    }
}

void OSCInterface::oscMessageReceived (const juce::OSCMessage& message)
{
    handleMessage (message.getAddressPattern().toString(), message);
}

void OSCInterface::oscBundleReceived (const juce::OSCBundle&)
{
}

void OSCInterface::datagramMessageReceived (const juce::String& address, const juce::OSCMessage& message)
{
    handleMessage (address, message);
}

void OSCInterface::handleMessage (const juce::String& address, const juce::OSCMessage& message)
{
    // The flag is set before the tree changes, so the dispatcher already sees a live link.
    if (address.startsWith (addressPrefix))
    {
        messageReceived = true;
        ++messagesArrived;

        if (onMessageArrived != nullptr)
            onMessageArrived();
    }

    // The one place where device reports become tree writes, and so the place
    // that can tell them from the user's changes.
    const UserChangeGuard::ScopedDeviceWrite deviceWrite (userChanges);
    // deviceWrite lives until the method returns, so tree callbacks that run during the store
    // count as the device's. acceptReport takes the value by reference because it may rewrite it,
    // as it does for a gains text.
    const auto result = DeviceMessageStore::store (quorvelStates, addressPrefix, address, message,
                                                   [this] (const juce::Identifier& name, juce::var& value)
                                                   { return userChanges.acceptReport (name, value); });

    if (result == DeviceMessageStore::Result::dropped)
        receiver.countUnknownNameDropped (deviceAddress);
}
