#pragma once

#include "remote/RemoteRateLimiter.h"

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

class TrafficRecorder;

// The remote control's socket. Its thread reads datagrams from show-control
// clients and treats them as hostile: a client not on the allow list is
// dropped without a word, each client is held to a sustained rate, anything
// that is not a single valid OSC message is dropped, and what waits for the
// message thread is bounded. Every drop is counted. Answers leave from the same
// socket, so a client hears back from the port it spoke to.
class RemoteReceiver : private juce::Thread,
                       private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        // On the message thread: one message from an allowed client.
        virtual void remoteMessageReceived (const juce::String& senderAddress, int senderPort,
                                            const juce::String& address, const juce::OSCMessage& message) = 0;
    };

    struct Statistics
    {
        juce::uint64 datagrams = 0;   // read from the socket
        juce::uint64 notAllowed = 0;  // dropped: the client is not on the allow list
        juce::uint64 rateLimited = 0; // dropped: the client is over its rate
        juce::uint64 malformed = 0;   // dropped: not a single valid OSC 1.0 message
        juce::uint64 queueFull = 0;   // dropped: the message thread is behind
        juce::uint64 delivered = 0;   // handed to the listener
        juce::uint64 sent = 0;        // answers and pushes written
        juce::uint64 sendFailed = 0;
    };

    RemoteReceiver (Listener& listenerToUse, TrafficRecorder* recorderToUse);
    ~RemoteReceiver() override;

    // Binds exclusively to the port on the given local address and starts
    // reading. The allow list, when not empty, names the only client addresses
    // whose datagrams are taken. False when the port cannot be bound.
    bool open (const juce::String& localAddress, int port, const juce::StringArray& allowedClients,
               double messagesPerSecondPerClient = 200.0);
    void close();

    bool isOpen() const { return socket != nullptr; }
    int getPort() const { return boundPort; }

    // Message thread: writes one message to a client.
    bool send (const juce::String& address, int port, const juce::OSCMessage& message);

    Statistics getStatistics() const;

    static constexpr size_t maxWaiting = 1024;

    // For the fuzz target and tests: how the reading thread judges one datagram,
    // without a socket. Returns true when it was queued.
    bool takeDatagram (const void* data, size_t size, const juce::String& senderAddress, int senderPort, double nowMs);

private:
    struct Waiting
    {
        juce::String sender;
        int port = 0;
        juce::String address;
        juce::OSCMessage message;
    };

    void run() override;
    void handleAsyncUpdate() override;

    Listener& listener;
    TrafficRecorder* recorder = nullptr;
    std::unique_ptr<juce::DatagramSocket> socket;
    int boundPort = -1;
    std::set<juce::String> allowed; // read by the thread; set before it starts
    std::unique_ptr<RemoteRateLimiter> limiter; // the thread's own

    mutable std::mutex lock;
    std::deque<Waiting> waiting;
    Statistics statistics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteReceiver)
};
