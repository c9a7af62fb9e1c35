#pragma once

#include <juce_osc/juce_osc.h>

class TrafficRecorder;

#include <list>
#include <mutex>
#include <unordered_map>

// Reads OSC datagrams on its own thread and hands the messages to the message
// thread. Only datagrams whose source address is the accepted sender get in.
// Messages waiting for the message thread are kept per address (a newer value
// replaces an older one of the same address), so a flood cannot grow memory
// without limit or starve the window, and the latest value of each address
// always arrives.
class OSCDatagramReceiver : private juce::Thread,
                            private juce::AsyncUpdater,
                            private juce::Timer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        // Called on the message thread with the address exactly as it was sent.
        virtual void datagramMessageReceived (const juce::String& address, const juce::OSCMessage& message) = 0;
    };

    struct Statistics
    {
        juce::uint64 datagrams = 0;  // read from the socket
        juce::uint64 foreign = 0;    // dropped: not from the accepted sender
        juce::uint64 malformed = 0;  // dropped: not valid OSC
        juce::uint64 bundles = 0;    // dropped: bundles are not used
        juce::uint64 unsupported = 0; // dropped: a type outside OSC 1.0
        juce::uint64 accepted = 0;   // messages taken in
        juce::uint64 superseded = 0; // replaced by a newer value before delivery
        juce::uint64 overflow = 0;   // dropped: too many different addresses waiting
        juce::uint64 delivered = 0;  // handed to the listener
        juce::uint64 unknownNamesDropped = 0; // delivered, but the device state tree had no room for the name
    };

    OSCDatagramReceiver();
    ~OSCDatagramReceiver() override;

    void setListener (Listener* newListener);

    // Where each datagram is described while someone watches the traffic; set
    // before the first connect and never changed while reading.
    void setTrafficRecorder (TrafficRecorder* recorderToUse);

    // The dotted IPv4 address whose datagrams are accepted; empty accepts none.
    void setAcceptedSender (const juce::String& ipAddress);

    // Binds exclusively to the port on all local addresses and starts reading.
    // Fails when the port is in use.
    bool connect (int port);

    // Stops reading and closes the socket; waiting messages are discarded.
    bool disconnect();

    bool isConnected() const;
    int getReceiveBufferSize() const;
    Statistics getStatistics() const;

    // Counts a delivered message whose name the device state tree did not take.
    void countUnknownNameDropped();

    static constexpr int requestedReceiveBufferBytes = 4 * 1024 * 1024;
    static constexpr size_t maxWaitingAddresses = 4096;
    static constexpr int maxDeliveriesPerCallback = 512;
    static constexpr int backlogPauseMs = 1; // between batches, while more is waiting

private:
    struct Waiting
    {
        juce::String address;
        juce::OSCMessage message;
    };

    void run() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void take (const void* data, size_t size, const juce::String& senderAddress, int senderPort);

    Listener* listener = nullptr;
    TrafficRecorder* recorder = nullptr;
    std::unique_ptr<juce::DatagramSocket> socket;
    int receiveBufferSize = 0;

    mutable std::mutex lock;
    juce::String acceptedSender;
    std::list<Waiting> waiting;
    std::unordered_map<juce::String, std::list<Waiting>::iterator> waitingByAddress;
    Statistics statistics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCDatagramReceiver)
};
