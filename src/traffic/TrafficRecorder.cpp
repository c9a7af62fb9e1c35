/*
 * Keeps events in a ring of preallocated slots, where first marks the oldest and count how many
 * follow. Writers append behind the last and drop from the front. take() empties the ring and the
 * loss counter in one locked step, so each loss is reported once.
 */
#include "traffic/TrafficRecorder.h"

TrafficRecorder::TrafficRecorder()
    : ring (capacity)
{
}

void TrafficRecorder::setRecording (bool shouldRecord)
{
    recording.store (shouldRecord);

    if (! shouldRecord)
    {
        // Nothing waits for a reader that is gone.
        std::lock_guard<std::mutex> guard (lock);

        for (size_t i = 0; i < count; ++i)
            ring[(first + i) % capacity] = {};

        first = 0;
        count = 0;
    }
}

void TrafficRecorder::record (TrafficEvent&& event)
{
    if (! isRecording())
        return;

    std::lock_guard<std::mutex> guard (lock);

    // A loop, because setLimit() may have gone below what already waits: 500 waiting under a new
    // limit of 100 drops 401 here.
    while (count >= limit)
    {
        ring[first] = {};
        first = (first + 1) % capacity;
        --count;
        ++lost;
    }

    ring[(first + count) % capacity] = std::move (event);
    ++count;
}

void TrafficRecorder::setLimit (size_t maxWaiting)
{
    std::lock_guard<std::mutex> guard (lock);
    // With a limit of zero, the loop in record() would never end.
    limit = juce::jlimit ((size_t) 1, capacity, maxWaiting);
}

TrafficRecorder::Taken TrafficRecorder::take()
{
    Taken taken;
    std::lock_guard<std::mutex> guard (lock);
    taken.events.reserve (count);

    for (size_t i = 0; i < count; ++i)
        taken.events.push_back (std::move (ring[(first + i) % capacity]));

    first = 0;
    count = 0;
    taken.lost = lost;
    lost = 0;
    return taken;
}
