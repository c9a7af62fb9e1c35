#pragma once

#include <juce_core/juce_core.h>
#include <juce_osc/juce_osc.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A real outside OSC peer for wire checks, built on liblo (not on JUCE's OSC):
// a server on a free UDP port that records every message it receives, and
// that can send messages from that same port (so they come from 127.0.0.1).
class OscTestPeer
{
public:
    struct Message
    {
        juce::String address;
        juce::String types;          // the OSC type tags, e.g. "f", "is", ""
        juce::Array<juce::var> args; // 'i' -> int, 'f' -> double, 's' -> String, others -> void
    };

    OscTestPeer();
    ~OscTestPeer();

    int getPort() const;

    std::vector<Message> getMessages() const;
    void clear();

    // Pumps the JUCE message loop until at least count messages arrived (or the bound passed).
    bool waitForMessages (size_t count, int timeoutMilliseconds = 3000);

    // Sends a marker through the given sender and runs the message loop until it
    // arrived. Datagrams from one socket arrive in order, so everything the sender
    // sent before has arrived too. The marker is not kept among the messages.
    bool flush (juce::OSCSender& sender, int timeoutMilliseconds = 10000);

    // Waits for count messages without running the message loop, so that no
    // timer of the program can fire meanwhile.
    bool waitForMessagesWithoutLoop (size_t count, int timeoutMilliseconds = 10000);

    // Pumps the message loop for the given time and returns what arrived meanwhile.
    std::vector<Message> collectFor (int milliseconds);

    // Sends one message to 127.0.0.1:port from this peer's own socket.
    bool sendInt (int port, const juce::String& address, int value);
    bool sendFloat (int port, const juce::String& address, float value);
    bool sendString (int port, const juce::String& address, const juce::String& value);
    bool sendNoArgs (int port, const juce::String& address);
    bool sendBlob (int port, const juce::String& address, const void* data, int size);

    // Several arguments: an int var as int32, a double as float32, anything else as a string.
    bool sendArguments (int port, const juce::String& address, const juce::Array<juce::var>& arguments);

    // One message as "address types args" text, handy in assertions: "/quorvel/X f 0.25".
    static juce::String describe (const Message& m);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

class OSCInterface;

namespace TestHelpers
{
    // A UDP port the system gave this test (port 0 bound on all addresses), held
    // until release(), so that nobody else is given it meanwhile. The socket is
    // not passed on to child processes. Release it right before the program
    // binds the port itself.
    class ReservedUdpPort
    {
    public:
        ReservedUdpPort();

        int get() const { return port; }
        void release() { socket.reset(); }

    private:
        std::unique_ptr<juce::DatagramSocket> socket;
        int port = 0;
    };

    // Offers bind ports that were free until it takes one, offering another
    // should someone have taken the last in between (at most ten). bind returns
    // true once it is done with offers (bound, or failed for another reason).
    // Returns the last port offered, or 0 when bind never said it was done.
    int offerFreePorts (const std::function<bool (int port)>& bind);

    // Connects the interface's receiver (the sender must be open) on a port that
    // was free. Returns the port, or 0 when the receiver could not be connected.
    int connectReceiverOnFreePort (OSCInterface& osc, const juce::String& computerIp = "127.0.0.1");
} // namespace TestHelpers
