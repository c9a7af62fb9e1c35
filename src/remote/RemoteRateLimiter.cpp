/*
 * Finds or creates the client's token bucket, refills it for the time passed and takes one token
 * if there is one.
 */
#include "remote/RemoteRateLimiter.h"

bool RemoteRateLimiter::allow (const juce::String& client, double nowMs)
{
    auto found = buckets.find (client);

    if (found == buckets.end())
    {
        if (buckets.size() >= maxTracked)
        {
            auto idlest = buckets.begin();

            for (auto it = buckets.begin(); it != buckets.end(); ++it)
                if (it->second.updatedAt < idlest->second.updatedAt)
                    idlest = it;

            buckets.erase (idlest);
        }

        found = buckets.emplace (client, Bucket { rate, nowMs }).first;
    }

    auto& bucket = found->second;
    const auto elapsed = juce::jmax (0.0, nowMs - bucket.updatedAt);
    // At a rate of 200, 50 ms add 10 tokens, up to 200 in all; updatedAt moves on even when the
    // message is refused.
    bucket.tokens = juce::jmin (rate, bucket.tokens + elapsed * rate / 1000.0);
    bucket.updatedAt = nowMs;

    if (bucket.tokens < 1.0)
        return false;

    bucket.tokens -= 1.0;
    return true;
}
