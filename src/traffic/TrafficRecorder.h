#pragma once

#include "traffic/TrafficEvent.h"

#include <atomic>
#include <mutex>
#include <vector>

// Collects the link's events from the message thread and the receiver thread
// for the traffic window and the log. Nothing is kept unless recording is on;
// what is kept waits in a ring of fixed size until the message thread takes
// it, so a flood costs bounded memory and never blocks the receiver for long.
class TrafficRecorder
{
public:
    TrafficRecorder();

    // Cheap enough for every datagram: the receiver asks this before describing one.
    bool isRecording() const noexcept { return recording.load (std::memory_order_relaxed); }
    void setRecording (bool shouldRecord);

    // Any thread. When the ring is full the oldest event gives way and is counted as lost.
    void record (TrafficEvent&& event);

    // How many events wait at most (up to the capacity): a window that shows
    // only the newest rows needs no more, and the message thread then never
    // takes more than it can show.
    void setLimit (size_t maxWaiting);

    struct Taken
    {
        std::vector<TrafficEvent> events; // oldest first
        juce::uint64 lost = 0;            // events that gave way since the last take
    };

    // Everything recorded since the last call.
    Taken take();

    // Counted whether or not anything is recorded.
    void countSent() noexcept { sent.fetch_add (1, std::memory_order_relaxed); }
    juce::uint64 getSent() const noexcept { return sent.load (std::memory_order_relaxed); }

    static constexpr size_t capacity = 8192;

private:
    std::atomic<bool> recording { false };
    std::atomic<juce::uint64> sent { 0 };

    std::mutex lock;
    std::vector<TrafficEvent> ring;
    size_t first = 0;
    size_t count = 0;
    size_t limit = capacity;
    juce::uint64 lost = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrafficRecorder)
};
