/*
 * Turns one datagram into a Result in a single forward pass: address, then type tags, then one
 * argument per tag, with a Reader keeping the position that each step advances. The Result starts
 * out as malformed and its kind changes only once the parts it depends on have passed their
 * checks, so an early return is the rejection. Text and blobs are copied out, so the Result holds
 * no pointer into the datagram.
 */
#include "common/OSCDatagramDecoder.h"

#include "common/StrictUtf8.h"

#include <cstring>

namespace OSCDatagramDecoder
{
    namespace
    {
        // Characters an OSC address may hold (as JUCE's address pattern accepts them).
        bool isValidAddress (const juce::uint8* text, size_t length) noexcept
        {
            if (length == 0 || text[0] != '/')
                return false;

            // Bytes up to the space and from 0x7f upwards fail, so an accepted address is
            // printable ASCII; decode relies on that when it reads the text through
            // CharPointer_ASCII. Pattern characters such as '*' pass.
            for (size_t i = 0; i < length; ++i)
                if (text[i] <= ' ' || text[i] >= 0x7f || text[i] == '#')
                    return false;

            return true;
        }

        // Walks the datagram without owning it, so the bytes must outlive the Reader. Reads check
        // remaining() before they advance, so position never exceeds size and the subtraction
        // cannot wrap. Successful reads advance by multiples of four, which keeps the next field
        // aligned.
        class Reader
        {
        public:
            Reader (const juce::uint8* d, size_t s) noexcept : data (d), size (s) {}

            size_t remaining() const noexcept { return size - position; }
            bool atEnd() const noexcept { return position == size; }

            bool readInt32 (juce::int32& value) noexcept
            {
                juce::uint32 raw = 0;

                if (! readUInt32 (raw))
                    return false;

                value = (juce::int32) raw;
                return true;
            }

            bool readUInt32 (juce::uint32& value) noexcept
            {
                if (remaining() < 4)
                    return false;

                // Big-endian: the bytes 00 00 01 02 give 258. The casts come before the shifts
                // because a byte promotes to signed int, where a shift by 24 could reach the sign
                // bit.
                value = ((juce::uint32) data[position] << 24) | ((juce::uint32) data[position + 1] << 16)
                        | ((juce::uint32) data[position + 2] << 8) | (juce::uint32) data[position + 3];
                position += 4;
                return true;
            }

            // A string with its terminating zero, padded to a multiple of four bytes.
            bool readPaddedString (const juce::uint8*& text, size_t& length) noexcept
            {
                const auto* start = data + position;
                const auto* terminator = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

                if (terminator == nullptr)
                    return false;

                length = (size_t) (terminator - start);
                // The terminator counts towards the padding, so a length of 3 takes 4 bytes but a
                // length of 4 takes 8.
                const auto padded = (length / 4 + 1) * 4;

                if (padded > remaining())
                    return false;

                text = start;
                position += padded;
                return true;
            }

            bool readBlob (juce::MemoryBlock& blob) noexcept
            {
                juce::int32 blobSize = 0;

                // A negative size must be refused before the cast, which would make it huge. The
                // comparison with remaining() also keeps the rounding below from overflowing.
                if (! readInt32 (blobSize) || blobSize < 0 || (size_t) blobSize > remaining())
                    return false;

                // A size of 5 rounds up to 8 and a size of 0 stays 0, as a blob has no terminator.
                const auto padded = ((size_t) blobSize + 3) / 4 * 4;

                if (padded > remaining())
                    return false;

                blob.replaceAll (data + position, (size_t) blobSize);
                position += padded;
                return true;
            }

        private:
            const juce::uint8* data;
            size_t size;
            size_t position = 0;
        };

        bool isOsc10Type (juce::uint8 tag) noexcept
        {
            return tag == 'i' || tag == 'f' || tag == 's' || tag == 'b' || tag == 'r';
        }

        // Appends the arguments in tag order. On failure the message may already hold the earlier
        // ones, so the caller must drop it, as decode does.
        bool readArguments (Reader& reader, const juce::uint8* tags, size_t numTags, juce::OSCMessage& message)
        {
            for (size_t i = 0; i < numTags; ++i)
            {
                switch (tags[i])
                {
                    case 'i':
                    {
                        juce::int32 value = 0;

                        if (! reader.readInt32 (value))
                            return false;

                        message.addInt32 (value);
                        break;
                    }

                    case 'f':
                    {
                        juce::uint32 raw = 0;

                        if (! reader.readUInt32 (raw))
                            return false;

                        // Copies the bit pattern instead of converting the number: 0x3f800000
                        // becomes 1.0, not 1065353216.
                        float value = 0.0f;
                        std::memcpy (&value, &raw, sizeof (value));
                        message.addFloat32 (value);
                        break;
                    }

                    case 's':
                    {
                        const juce::uint8* text = nullptr;
                        size_t length = 0;

                        if (! reader.readPaddedString (text, length) || ! StrictUtf8::isValid (text, length))
                            return false;

                        message.addString (juce::String::fromUTF8 (reinterpret_cast<const char*> (text), (int) length));
                        break;
                    }

                    case 'b':
                    {
                        juce::MemoryBlock blob;

                        if (! reader.readBlob (blob))
                            return false;

                        message.addBlob (std::move (blob));
                        break;
                    }

                    case 'r':
                    {
                        juce::uint32 rgba = 0;

                        if (! reader.readUInt32 (rgba))
                            return false;

                        message.addColour (juce::OSCColour::fromInt32 (rgba));
                        break;
                    }

                    // decode screens the tags with isOsc10Type first, so a type added there needs
                    // a case here too, or messages that use it come out as malformed.
                    default:
                        return false;
                }
            }

            return true;
        }
    } // namespace

    Result decode (const void* data, size_t size)
    {
        Result result;

        if (data == nullptr || size < 4 || size % 4 != 0)
            return result;

        const auto* bytes = static_cast<const juce::uint8*> (data);

        if (bytes[0] == '#')
        {
            // The eight bytes compared include the literal's closing zero; 16 is those plus the
            // eight-byte time tag, the size of an empty bundle.
            if (size >= 16 && std::memcmp (bytes, "#bundle", 8) == 0)
                result.kind = Kind::bundle;

            return result;
        }

        Reader reader (bytes, size);
        const juce::uint8* addressText = nullptr;
        size_t addressLength = 0;

        if (! reader.readPaddedString (addressText, addressLength) || ! isValidAddress (addressText, addressLength))
            return result;

        // Type tags are required: a message without them is not taken.
        const juce::uint8* tags = nullptr;
        size_t tagsLength = 0;

        // A lone comma passes: it is a message without arguments.
        if (reader.atEnd() || ! reader.readPaddedString (tags, tagsLength) || tagsLength == 0 || tags[0] != ',')
            return result;

        const auto address = juce::String (juce::CharPointer_ASCII (reinterpret_cast<const char*> (addressText)),
                                           addressLength);

        // Types outside OSC 1.0 (and time tags, which a message cannot carry here):
        // the whole message is discarded, as OSC 1.0 asks, but told apart from garbage.
        for (size_t i = 1; i < tagsLength; ++i)
        {
            if (! isOsc10Type (tags[i]))
            {
                // A tag can be any non-zero byte, so the tags must prove to be UTF-8 before they
                // become a string; otherwise the kind stays malformed.
                if (! StrictUtf8::isValid (tags + 1, tagsLength - 1))
                    return result;

                result.kind = Kind::unsupported;
                result.address = address;
                result.typeTags = juce::String::fromUTF8 (reinterpret_cast<const char*> (tags + 1), (int) tagsLength - 1);
                return result;
            }
        }

        juce::OSCMessage message { juce::OSCAddressPattern (address) };

        // The arguments must use up the datagram exactly; bytes left after the last one also
        // reject it.
        if (! readArguments (reader, tags + 1, tagsLength - 1, message) || ! reader.atEnd())
            return result;

        result.kind = Kind::message;
        result.address = address;
        result.message.emplace (std::move (message));
        return result;
    }
} // namespace OSCDatagramDecoder
