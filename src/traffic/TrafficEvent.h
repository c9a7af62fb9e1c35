#pragma once

#include <juce_osc/juce_osc.h>

// One thing that crossed the link, or was refused at it, already put into
// words: what the traffic window shows in a row and the log writes in a line.
struct TrafficEvent
{
    enum class Direction
    {
        toDevice,
        fromDevice,
        dropped,
        remoteIn,  // a show-control client's request to the remote control
        remoteOut  // the remote control's answer or push to a client
    };

    enum class DropReason
    {
        none,
        foreignSender,
        malformed,
        bundle,
        unsupportedType,
        queueFull,             // too many different addresses waiting for the message thread
        unknownNameBeyondLimit, // for the device tree's cap on names it does not know
        notAllowed,            // a remote control client that is not on the allow list
        rateLimited            // a remote control client over its rate
    };

    static TrafficEvent forMessage (Direction direction, const juce::String& peerAddress, int peerPort,
                                    const juce::OSCMessage& message);

    // A datagram refused by the receiver; whatever can be read of it is shown.
    static TrafficEvent forDroppedDatagram (DropReason reason, const juce::String& senderAddress, int senderPort,
                                            const void* data, size_t size);

    static juce::String directionText (Direction direction);
    static juce::String reasonText (DropReason reason);

    // "2026-12-13 04:21:07.123", local time.
    static juce::String timeText (juce::int64 millisecondsSinceEpoch);

    // The event as one line of tab-separated columns, without the line break:
    // time, direction, peer, address, types, values, reason. Control characters
    // in texts from the network are escaped, so one event is always one line.
    juce::String toLine() const;

    // The three reports a device sends many times a second.
    bool isMeterReport() const;

    juce::int64 time = 0; // milliseconds since the epoch
    Direction direction = Direction::toDevice;
    DropReason reason = DropReason::none;
    juce::String peer;    // "address:port": the sender of anything received, the target of a send
    juce::String address;
    juce::String types;   // type tags without the comma
    juce::String values;  // the arguments, separated by spaces
    juce::String device;  // the name of the device at the peer's address, when one is listed there

    // The address part of peer, without the port.
    juce::String peerAddress() const { return peer.upToLastOccurrenceOf (":", false, false); }
};
