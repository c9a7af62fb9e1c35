#pragma once

#include "link/DeviceFleet.h"
#include "remote/RemoteReceiver.h"
#include "remote/RemoteSubscribers.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>

// The program's own OSC interface for show-control software. A client sets a
// device's property as the user would in the window (the same tree write, the
// same user-change rule, the same message to the device, the same refusal when
// the device is not connected), stages and (when the user allows it) applies
// hardware settings, recalls presets, and subscribes to hear what the devices
// do. Off until opened. Knows no window: the owner gives it the shown device,
// the presets and the status texts, and shows its state. Message thread only.
class RemoteControl : private RemoteReceiver::Listener,
                      private DeviceFleet::Listener,
                      private DeviceLink::Listener,
                      private juce::Timer
{
public:
    struct Settings
    {
        int port = 0;                          // 0: off
        juce::String address { "127.0.0.1" }; // the local address to listen on
        juce::StringArray allowedClients;      // needed for an address outside loopback
        bool allowApply = false;               // remote Apply may switch phantom power
    };

    enum class OpenResult
    {
        off,            // port 0
        listening,
        badAddress,     // not an IPv4 address, or not one of this computer's
        needsAllowList, // outside loopback without an allow list
        badAllowList,   // an entry that is not an IPv4 address
        portUnavailable
    };

    RemoteControl (DeviceFleet& fleetToServe, TrafficRecorder* trafficToRecordInto);
    ~RemoteControl() override;

    // Closes what was open and opens with these settings; what happened, in
    // words, is getStateText() afterwards.
    OpenResult open (const Settings& settings);
    void close();

    bool isListening() const { return receiver.isOpen(); }
    int getPort() const { return receiver.getPort(); }
    const Settings& getSettings() const noexcept { return settings; }
    OpenResult getOpenResult() const noexcept { return openResult; }

    // "Remote control on 127.0.0.1:9100", or why it is closed.
    juce::String getStateText() const;

    // "Remote: 1 client" while anyone is subscribed, else empty.
    juce::String getClientsText() const;
    int getSubscriberCount() const { return subscribers.size(); }

    RemoteReceiver::Statistics getStatistics() const { return receiver.getStatistics(); }

    // Set by the owner. The row of the device the window shows ("selected").
    std::function<int()> shownDeviceIndex;

    // A factory preset or a remembered user preset by its name; an invalid tree when none.
    std::function<juce::ValueTree (const juce::String&)> findPreset;

    // The number of subscribers or the state changed.
    std::function<void()> onStateChanged;

    // Replaceable clock (ms) so tests can step leases.
    std::function<double()> clock;

    static constexpr int applyCommandDelayMs = 200; // as the window: values first, then the command
    static constexpr int outputPadLockMs = 1000;    // as the window: the device needs a moment to switch the pad
    static constexpr int pacingMs = 10;
    static constexpr int dumpMessagesPerTick = 20;  // 2,000 a second: a plain oscdump keeps up

private:
    using Client = RemoteSubscribers::Client;

    void remoteMessageReceived (const juce::String& senderAddress, int senderPort,
                                const juce::String& address, const juce::OSCMessage& message) override;

    void fleetDeviceAdded (int index) override;
    void fleetDeviceRemoving (int index) override;

    void linkStatusChanged (DeviceLink&) override;
    void linkTreeChanged (DeviceLink&, juce::ValueTree& tree, const juce::Identifier& property) override;

    void timerCallback() override;

    void reply (const Client& client, const juce::OSCMessage& message);
    void replyError (const Client& client, const juce::String& reason);

    // The row of a device part, or -1.
    int findDevice (const juce::String& part) const;

    // Each returns the reason of a refusal, or empty.
    juce::String set (DeviceLink& link, const juce::String& name, const juce::OSCArgument& value);
    juce::String apply (DeviceLink& link);
    juce::String recallPreset (DeviceLink& link, const juce::String& name);
    juce::String notConnected (int index) const;

    std::optional<juce::OSCMessage> describe (int index, const juce::String& name) const;
    std::vector<RemoteSubscribers::DumpItem> makeDump() const;
    void push (int index, const juce::String& name);
    void pushToAll (const juce::OSCMessage& message, bool meter);
    double now() const;
    void stateChanged();

    DeviceFleet& fleet;
    RemoteReceiver receiver;
    RemoteSubscribers subscribers;
    Settings settings;
    OpenResult openResult = OpenResult::off;
    std::map<const DeviceLink*, double> outputPadLockedUntil;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RemoteControl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteControl)
};
