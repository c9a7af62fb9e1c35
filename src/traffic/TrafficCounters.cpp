/*
 * Copies the receiver's statistics and a separate count of sent messages into one plain snapshot,
 * then turns that snapshot into two lines of text. The total of drops is added up on request from
 * the separate reasons, so it cannot disagree with them.
 */
#include "traffic/TrafficCounters.h"

#include "traffic/TrafficEvent.h"

TrafficCounters TrafficCounters::from (juce::uint64 sent, const OSCDatagramReceiver::Statistics& statistics)
{
    TrafficCounters counters;
    counters.sent = sent;
    counters.received = statistics.datagrams;
    counters.delivered = statistics.delivered;
    counters.coalesced = statistics.superseded;
    counters.foreignSender = statistics.foreign;
    counters.malformed = statistics.malformed;
    counters.bundle = statistics.bundles;
    counters.unsupportedType = statistics.unsupported;
    counters.queueFull = statistics.overflow;
    counters.unknownNameBeyondLimit = statistics.unknownNamesDropped;
    return counters;
}

// Coalesced values are left out, since a newer value took their place. An unset
// unknownNameBeyondLimit adds nothing: 1 foreign, 2 malformed and the rest zero or unset give 3.
juce::uint64 TrafficCounters::dropped() const
{
    return foreignSender + malformed + bundle + unsupportedType + queueFull + unknownNameBeyondLimit.value_or (0);
}

juce::String TrafficCounters::summaryText() const
{
    juce::String text;
    text << "Sent " << (juce::int64) sent << "   Received " << (juce::int64) received
         << "   Delivered " << (juce::int64) delivered << "   Coalesced " << (juce::int64) coalesced
         << "   Dropped " << (juce::int64) dropped();
    return text;
}

juce::String TrafficCounters::dropsText() const
{
    using Reason = TrafficEvent::DropReason;
    juce::String text;
    auto add = [&text] (Reason reason, juce::uint64 value)
    {
        // The separator goes before an entry and is skipped while the text is empty, so none leads
        // or trails.
        text << (text.isEmpty() ? "" : "   ") << TrafficEvent::reasonText (reason) << " " << (juce::int64) value;
    };

    add (Reason::foreignSender, foreignSender);
    add (Reason::malformed, malformed);
    add (Reason::bundle, bundle);
    add (Reason::unsupportedType, unsupportedType);
    add (Reason::queueFull, queueFull);

    // A count that is set but zero is still listed; an unset one leaves no entry.
    if (unknownNameBeyondLimit.has_value())
        add (Reason::unknownNameBeyondLimit, *unknownNameBeyondLimit);

    return "Dropped by reason:   " + text;
}
