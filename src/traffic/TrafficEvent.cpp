/*
 * Turns OSC messages and refused datagrams into events made of finished text, so that showing or
 * logging them needs no further decoding. Both factories fill the same fields; the one for refused
 * datagrams decodes the bytes itself and reuses the message factory when they form a readable
 * message. Text from the network is escaped either while an event is built or when its line is
 * written, which keeps tabs and line breaks inside a value from splitting a row.
 */
#include "traffic/TrafficEvent.h"

#include "common/OSCDatagramDecoder.h"

namespace
{
    // Counted in characters of the joined values; the dots that mark a cut come on top.
    constexpr int maxValuesLength = 400;
    constexpr size_t bytesShownOfUnreadable = 16;

    // The backslash is escaped as well, so a real line break (\n) and a typed backslash followed
    // by n (\\n) stay distinguishable. Other control characters become two hex digits: 7 gives
    // \x07, 0x7f gives \x7f.
    juce::String escaped (const juce::String& text)
    {
        juce::String out;
        out.preallocateBytes (text.getNumBytesAsUTF8() + 8);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '\\')
                out << "\\\\";
            else if (c == '"')
                out << "\\\"";
            else if (c == '\n')
                out << "\\n";
            else if (c == '\r')
                out << "\\r";
            else if (c == '\t')
                out << "\\t";
            else if (c < 0x20 || c == 0x7f)
                out << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
            else
                out << juce::String::charToString (c);
        }

        return out;
    }

    juce::String argumentText (const juce::OSCArgument& argument)
    {
        if (argument.isInt32())
            return juce::String (argument.getInt32());

        if (argument.isFloat32())
            return juce::String (argument.getFloat32());

        if (argument.isString())
            return "\"" + escaped (argument.getString()) + "\"";

        if (argument.isBlob())
            return "blob(" + juce::String ((int) argument.getBlob().getSize()) + " bytes)";

        // Widening to 64 bits before the conversion keeps the value positive when its top bit is
        // set. Padding restores leading zeros: 0xff00ff becomes 00ff00ff.
        if (argument.isColour())
            return "rgba(" + juce::String::toHexString ((juce::int64) argument.getColour().toInt32()).paddedLeft ('0', 8) + ")";

        return "?";
    }

    juce::String typeTag (const juce::OSCArgument& argument)
    {
        return juce::String::charToString ((juce::juce_wchar) argument.getType());
    }

    juce::String peerText (const juce::String& address, int port)
    {
        return address + ":" + juce::String (port);
    }
} // namespace

TrafficEvent TrafficEvent::forMessage (Direction direction, const juce::String& peerAddress, int peerPort,
                                       const juce::OSCMessage& message)
{
    TrafficEvent event;
    event.time = juce::Time::currentTimeMillis();
    event.direction = direction;
    event.peer = peerText (peerAddress, peerPort);
    event.address = message.getAddressPattern().toString();

    for (const auto& argument : message)
    {
        event.types << typeTag (argument);

        // The type tags go on for all arguments, but values stop growing once the limit is
        // reached. The length is tested before appending, so one long argument can overshoot: 399
        // characters plus a space and 10 more make 410, which the cut below turns into 400 and the
        // dots.
        if (event.values.length() < maxValuesLength)
            event.values << (event.values.isEmpty() ? "" : " ") << argumentText (argument);
    }

    if (event.values.length() > maxValuesLength)
        event.values = event.values.substring (0, maxValuesLength) + "...";

    return event;
}

TrafficEvent TrafficEvent::forDroppedDatagram (DropReason reason, const juce::String& senderAddress, int senderPort,
                                               const void* data, size_t size)
{
    // The reason alone does not tell whether the bytes are readable: a datagram from a foreign
    // sender or one that met a full queue may hold a perfectly good message, which is then shown
    // with its arguments.
    auto decoded = OSCDatagramDecoder::decode (data, size);
    TrafficEvent event;

    if (decoded.kind == OSCDatagramDecoder::Kind::message)
    {
        event = forMessage (Direction::dropped, senderAddress, senderPort, *decoded.message);
    }
    else
    {
        event.time = juce::Time::currentTimeMillis();
        event.peer = peerText (senderAddress, senderPort);

        if (decoded.kind == OSCDatagramDecoder::Kind::unsupported)
        {
            event.address = decoded.address;
            // Escaped here because toLine() writes types and values as they stand and escapes just
            // the address.
            event.types = escaped (decoded.typeTags);
        }
        else if (decoded.kind == OSCDatagramDecoder::Kind::bundle)
        {
            event.address = "#bundle";
        }

        // What cannot be read is shown as its size and its first bytes.
        event.values << (int) size << " bytes";

        if (decoded.kind == OSCDatagramDecoder::Kind::malformed && size > 0 && data != nullptr)
        {
            // A malformed datagram of 20 bytes shows its size, the first 16 bytes in hex and then
            // dots; one of 16 bytes or fewer is shown whole, without dots.
            const auto shown = juce::jmin (size, bytesShownOfUnreadable);
            event.values << ": " << juce::String::toHexString (data, (int) shown);

            if (shown < size)
                event.values << " ...";
        }
    }

    // Set after the branches because the message branch replaces the whole event, including its
    // reason.
    event.direction = Direction::dropped;
    event.reason = reason;
    return event;
}

juce::String TrafficEvent::directionText (Direction direction)
{
    // There is no default label, so a compiler can warn when a new direction has no text here. The
    // return below covers values outside the enum.
    switch (direction)
    {
        case Direction::toDevice: return "to device";
        case Direction::fromDevice: return "from device";
        case Direction::dropped: return "dropped";
        case Direction::remoteIn: return "remote in";
        case Direction::remoteOut: return "remote out";
    }

    return {};
}

juce::String TrafficEvent::reasonText (DropReason reason)
{
    switch (reason)
    {
        case DropReason::none: return {};
        case DropReason::foreignSender: return "foreign sender";
        case DropReason::malformed: return "malformed";
        case DropReason::bundle: return "bundle";
        case DropReason::unsupportedType: return "unsupported type";
        case DropReason::queueFull: return "queue full";
        case DropReason::unknownNameBeyondLimit: return "unknown name beyond limit";
        case DropReason::notAllowed: return "not allowed";
        case DropReason::rateLimited: return "over rate";
    }

    return {};
}

juce::String TrafficEvent::timeText (juce::int64 millisecondsSinceEpoch)
{
    const juce::Time t (millisecondsSinceEpoch);
    // The format string has no milliseconds, so they are appended and padded to three digits: 7 ms
    // reads .007, not .7.
    return t.formatted ("%Y-%m-%d %H:%M:%S.") + juce::String (t.getMilliseconds()).paddedLeft ('0', 3);
}

juce::String TrafficEvent::toLine() const
{
    // The columns keep their places even when empty; an event without a reason ends in a tab. The
    // device name is not part of the line.
    juce::String line;
    line << timeText (time) << '\t' << directionText (direction) << '\t' << peer << '\t'
         << escaped (address) << '\t' << types << '\t' << values << '\t' << reasonText (reason);
    return line;
}

// Compares the whole address, case included, and ignores the direction, so a refused meter message
// counts too.
bool TrafficEvent::isMeterReport() const
{
    return address == "/quorvel/SpeechDetected" || address == "/quorvel/ClippingDetected"
           || address == "/quorvel/HardwareGain";
}
