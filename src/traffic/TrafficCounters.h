#pragma once

#include "link/OSCDatagramReceiver.h"

#include <optional>

// The link's running totals as the traffic window shows them. They are counted
// all the time, whether anyone watches or not.
struct TrafficCounters
{
    static TrafficCounters from (juce::uint64 sent, const OSCDatagramReceiver::Statistics& statistics);

    juce::uint64 dropped() const;

    // "Sent 4   Received 12   Delivered 9   Coalesced 2   Dropped 1"
    juce::String summaryText() const;

    // "foreign sender 1   malformed 0   bundle 0   unsupported type 0   queue full 0"
    juce::String dropsText() const;

    juce::uint64 sent = 0;
    juce::uint64 received = 0;  // every datagram read, taken or not
    juce::uint64 delivered = 0; // handed to the device state tree
    juce::uint64 coalesced = 0; // replaced by a newer value of the same address before delivery
    juce::uint64 foreignSender = 0;
    juce::uint64 malformed = 0;
    juce::uint64 bundle = 0;
    juce::uint64 unsupportedType = 0;
    juce::uint64 queueFull = 0;

    // Names the device tree refuses once it holds its limit of unknown ones.
    // Empty while the receiver does not count them; shown only when set.
    std::optional<juce::uint64> unknownNameBeyondLimit;
};
