#pragma once

#include <juce_core/juce_core.h>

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

// Stops a thread in readDatagramsUntilExit: tells it to exit and shuts the
// socket down, which wakes it from its wait at once. False when the thread
// did not end within the time; it may still be reading the socket then.
bool stopReadingDatagrams (juce::Thread& thread, juce::DatagramSocket& socket, int timeoutMs = 10000);
