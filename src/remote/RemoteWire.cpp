/*
 * Lays a message out as address, type tags and argument data, each padded to a multiple of four
 * bytes.
 */
#include "remote/RemoteWire.h"

#include <cstring>

namespace RemoteWire
{
    namespace
    {
        void writeString (juce::MemoryOutputStream& out, const juce::String& text)
        {
            // The length is counted in UTF-8 bytes, not characters, as the padding depends on
            // bytes.
            const auto utf8 = text.toRawUTF8();
            const auto length = std::strlen (utf8);
            out.write (utf8, length);

            // A terminator, then zeros up to a multiple of four.
            const auto padded = (length / 4 + 1) * 4;

            // Three bytes are filled up to 4, but four bytes to 8, since the terminator needs
            // room; an empty text becomes four zeros.
            for (auto i = length; i < padded; ++i)
                out.writeByte (0);
        }

        void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 value)
        {
            // Shifting puts the highest byte first whatever the byte order of the machine.
            const char bytes[4] = { (char) (value >> 24), (char) (value >> 16), (char) (value >> 8), (char) value };
            out.write (bytes, 4);
        }
    } // namespace

    juce::MemoryBlock encode (const juce::OSCMessage& message)
    {
        juce::MemoryOutputStream out;
        writeString (out, message.getAddressPattern().toString());

        juce::String tags (",");

        // The tags must name exactly the arguments written below, in the same order, so both loops
        // have to accept the same types.
        for (const auto& argument : message)
            if (argument.isInt32() || argument.isFloat32() || argument.isString())
                tags += juce::String::charToString ((juce::juce_wchar) argument.getType());

        writeString (out, tags);

        for (const auto& argument : message)
        {
            if (argument.isInt32())
            {
                writeBigEndian (out, (juce::uint32) argument.getInt32());
            }
            else if (argument.isFloat32())
            {
                const auto f = argument.getFloat32();
                juce::uint32 bits = 0;
                // The bit pattern is copied, not the value converted: 1.0 goes out as 3F 80 00 00.
                std::memcpy (&bits, &f, sizeof (bits));
                writeBigEndian (out, bits);
            }
            else if (argument.isString())
            {
                writeString (out, argument.getString());
            }
        }

        return out.getMemoryBlock();
    }
} // namespace RemoteWire
