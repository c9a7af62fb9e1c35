#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The read loop of a receiver thread: waits for the socket at most 100 ms at a
// time (so the thread sees its exit flag), then reads everything waiting, up to
// 1,024 datagrams, before asking the socket again. Each datagram goes to take.
template <typename Take>
void readDatagramsUntilExit (juce::Thread& thread, juce::DatagramSocket& socket, Take&& take)
{
    // Large enough for any UDP datagram.
    juce::HeapBlock<char> buffer (65536);
    juce::String sender;
    int senderPort = 0;

    while (! thread.threadShouldExit())
    {
        const auto ready = socket.waitUntilReady (true, 100);

        if (ready < 0)
        {
            thread.wait (10);
            continue;
        }

        for (int i = 0; ready > 0 && i < 1024 && ! thread.threadShouldExit(); ++i)
        {
            const auto bytes = socket.read (buffer.getData(), 65536, false, sender, senderPort);

            if (bytes <= 0)
                break;

            take (buffer.getData(), (size_t) bytes, sender, senderPort);
        }
    }
}

// One datagram of a batch, its sender as a number (IPv4, host order).
struct ReceivedDatagram
{
    const char* data = nullptr;
    size_t size = 0;
    juce::uint32 senderIpv4 = 0;
    int senderPort = 0;
};

// The read loop of a socket that every device shares. All senders share the
// system's receive buffer too, and whatever arrives while it is full is lost,
// whoever sent it: so one device sending as fast as loopback carries would
// take the others' answers with it unless reading is faster than sending.
// Hence datagrams come in batches (on Linux one system call per batch), the
// sender as a number rather than text, and the socket is read until empty
// before it is waited for again (at most 100 ms, for the exit flag).
using TakeDatagramBatch = std::function<void (const ReceivedDatagram* datagrams, size_t count)>;
void readDatagramBatchesUntilExit (juce::Thread& thread, juce::DatagramSocket& socket, const TakeDatagramBatch& takeBatch);

constexpr size_t maxDatagramBatch = 64;

// Dotted IPv4 text and the number, both ways. Only the canonical form ("10.0.0.1",
// as the system names a sender) reads: anything else never matches a sender.
juce::String ipv4ToText (juce::uint32 address);
bool ipv4FromText (const juce::String& text, juce::uint32& address);

// Stops a thread in readDatagramsUntilExit or readDatagramBatchesUntilExit:
// tells it to exit and shuts the socket down, which wakes it from its wait at
// once. False when the thread did not end within the time; it may still be
// reading the socket then.
bool stopReadingDatagrams (juce::Thread& thread, juce::DatagramSocket& socket, int timeoutMs = 10000);
