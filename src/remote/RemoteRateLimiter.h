#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

// How many messages each client may send: a bucket per client address that
// fills at the sustained rate and holds at most one second's worth, so a short
// burst passes and a flood is cut down to the rate. The table of clients is
// bounded; when it is full the longest-idle client is forgotten. One thread.
class RemoteRateLimiter
{
public:
    explicit RemoteRateLimiter (double messagesPerSecond = 200.0, size_t maxClients = 256)
        : rate (messagesPerSecond), maxTracked (maxClients)
    {
    }

    // Whether one more message from this client may pass at the time given (ms).
    bool allow (const juce::String& client, double nowMs);

    double getRate() const noexcept { return rate; }
    size_t getTrackedClients() const noexcept { return buckets.size(); }

private:
    struct Bucket
    {
        double tokens = 0.0;
        double updatedAt = 0.0;
    };

    double rate;
    size_t maxTracked;
    std::unordered_map<juce::String, Bucket> buckets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteRateLimiter)
};
