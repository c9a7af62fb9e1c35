#pragma once

#include "common/ErrorCode.h"
#include "link/OSCDatagramReceiver.h"
#include "link/RepeatedRequest.h"
#include "link/StateIdentifiers.h"
#include "link/UserChangeGuard.h"
#include "traffic/TrafficRecorder.h"

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <functional>
#include <memory>

// One device's OSC link. Outgoing, a property name and a value become a
// message to "/quorvel/<name>"; incoming, every message from the device's
// address under that prefix becomes a property of its device state tree. It
// holds the device's two trees (the state it reports, and the settings staged
// for it) and the guard that keeps the user's changes. The receive socket is
// shared by every device (the fleet's); a lone interface has its own.
// It shows nothing: failed sends are reported to onError.
class OSCInterface : public juce::OSCReceiver::Listener<juce::OSCReceiver::MessageLoopCallback>,
                     private OSCDatagramReceiver::Listener
{
public:
    // With its own receive socket and traffic recorder.
    OSCInterface();

    // Sharing the receive socket and the traffic recorder with other devices.
    OSCInterface (OSCDatagramReceiver& sharedReceiver, TrafficRecorder& sharedTraffic);

    ~OSCInterface() override;

    ErrorCode connectSender (juce::String host, int port);
    ErrorCode disconnectSender();
    ErrorCode connectReceiver (juce::String hostIp, int port);
    ErrorCode disconnectReceiver();

    // Each returns true when an error was reported, false on success.
    bool sendOscMessage (juce::String name);
    bool sendOscMessage (juce::String name, float value);
    bool sendOscMessage (juce::String name, int value);
    bool sendOscMessage (juce::String name, juce::String value);

    // For a device that fell silent: tells it again where to answer (a rebooted
    // device may have forgotten) and asks for its states. Reports nothing, since
    // nobody may be watching; returns the first failure.
    ErrorCode sendReconnectRequest (const juce::String& hostIp);

    // The level-mode request for the device's next reboot (1 switch, 0 no
    // switch). The device never confirms it, and a lost one changes what the
    // device does at its next reboot: it goes again, with the same value, on
    // the next few heartbeat ticks (repeatLevelSwitchRequest). True when an
    // error was reported, as sendOscMessage.
    bool sendLevelSwitchRequest (int value);

    // Called on each heartbeat tick of a live link: sends the repeat that is due, if any.
    void repeatLevelSwitchRequest();

    void sendSingleValueTreePropertyAsOscMessage (const juce::ValueTree& tree, const juce::Identifier& id);
    void sendValueTreePropertiesAsOscMessages (const juce::ValueTree& tree);

    // The device's address the sender was opened with (canonical dotted form), or empty.
    const juce::String& getDeviceAddress() const noexcept { return deviceAddress; }

    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle& bundle) override;

    // Where a failed send is reported; the owner shows it or keeps it.
    std::function<void (ErrorCode)> onError;

    // Called for every message under the prefix, before it is stored.
    std::function<void()> onMessageArrived;

    juce::uint64 messagesSent = 0, messagesArrived = 0;

private:
    // The lone interface's own receiver and recorder, held from the start.
    OSCInterface (std::unique_ptr<OSCDatagramReceiver> receiverToOwn, std::unique_ptr<TrafficRecorder> trafficToOwn);

    std::unique_ptr<OSCDatagramReceiver> ownReceiver;
    std::unique_ptr<TrafficRecorder> ownTraffic;

public:
    juce::OSCSender sender;
    OSCDatagramReceiver& receiver;
    int receiverPort = -1;
    int senderPort = -1;
    const juce::String addressPrefix { "/quorvel/" };
    juce::ValueTree quorvelStates { "QuorvelStates" };
    juce::ValueTree guiComponents { "GuiComponents" }; // the settings staged for this device
    bool messageReceived = false;
    std::atomic<int> isConnected { 0 };

    // Keeps device reports that were on their way from undoing the user's changes.
    UserChangeGuard userChanges { quorvelStates };

    // What went over the link and what was refused, for the traffic window and the log.
    TrafficRecorder& traffic;

    // The level-mode request still being repeated; forgotten when the link closes.
    RepeatedRequest levelSwitchRequest;

private:
    ErrorCode send (const juce::OSCMessage& message);
    void sendValueByKind (const juce::String& name, const juce::var& value);
    bool sendAndReport (juce::String name, const juce::OSCArgument* argument);
    void handleMessage (const juce::String& address, const juce::OSCMessage& message);
    void datagramMessageReceived (const juce::String& address, const juce::OSCMessage& message) override;

    juce::String deviceAddress; // canonical dotted IPv4 the sender was opened with

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCInterface)
};
