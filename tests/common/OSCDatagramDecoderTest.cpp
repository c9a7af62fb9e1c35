/*
 * Builds OSC datagrams byte by byte and checks whether the decoder calls them a message, a bundle,
 * unsupported or malformed. The append helpers write big-endian numbers and zero-padded strings
 * into a byte vector, message() joins address and type tags, and the test adds argument data
 * behind them. The local decode() then passes on a copy of exactly that size. Table tests cover
 * the chosen edge cases, and a loop of random and damaged datagrams covers the rest of the input
 * space by sampling.
 */
#include "common/OSCDatagramDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Writes at least one zero, then pads the whole buffer to a multiple of four, so the string
    // must start on such a boundary. "/x" takes 4 bytes, while a text of four characters takes 8.
    void appendPaddedString (Bytes& out, const std::string& text)
    {
        out.insert (out.end(), text.begin(), text.end());
        out.push_back (0);
        while (out.size() % 4 != 0)
            out.push_back (0);
    }

    // Writes the most significant byte first whatever the host's byte order: 5 becomes 0, 0, 0, 5.
    void appendInt (Bytes& out, juce::uint32 value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((juce::uint8) (value >> shift));
    }

    // The tags are written as given, so a caller includes the leading comma, or leaves it out to
    // build a malformed datagram.
    Bytes message (const std::string& address, const std::string& tags)
    {
        Bytes out;
        appendPaddedString (out, address);
        appendPaddedString (out, tags);
        return out;
    }

    // Decodes a copy held in a buffer of exactly the datagram's size (a vector may
    // hold spare room after its end), so that a read past the end is a heap overflow.
    OSCDatagramDecoder::Result decode (const Bytes& bytes)
    {
        std::unique_ptr<juce::uint8[]> exact (new juce::uint8[bytes.size()]);
        std::copy (bytes.begin(), bytes.end(), exact.get());
        // The buffer is freed on return, so the tests read the result after its source bytes are
        // gone. An empty datagram is passed as a null pointer with size 0.
        return OSCDatagramDecoder::decode (bytes.empty() ? nullptr : exact.get(), bytes.size());
    }
} // namespace

TEST (OSCDatagramDecoder, DecodesTheArgumentTypesOfOsc10)
{
    auto floatMessage = message ("/quorvel/DenoiserStrength", ",f");
    float quarter = 0.25f;
    juce::uint32 bits;
    // Copies the bit pattern instead of converting the value: 0.25f goes out as 0x3e800000. The
    // value is exact in binary, which allows the plain equality check below.
    std::memcpy (&bits, &quarter, 4);
    appendInt (floatMessage, bits);

    auto result = decode (floatMessage);
    ASSERT_EQ (result.kind, OSCDatagramDecoder::Kind::message);
    EXPECT_EQ (result.address, "/quorvel/DenoiserStrength");
    ASSERT_EQ (result.message->size(), 1);
    EXPECT_TRUE ((*result.message)[0].isFloat32());
    EXPECT_EQ ((*result.message)[0].getFloat32(), 0.25f);

    auto mixed = message ("/x", ",isbr");
    // The cast wraps -503 to 0xfffffe09, which must come back as a signed number.
    appendInt (mixed, (juce::uint32) -503);
    // The text has four letters but six UTF-8 bytes, so it takes 8 bytes with its zeros. Counting
    // letters would misplace the blob that follows.
    appendPaddedString (mixed, "gr\xc3\xbc\xc3\x9f");
    // The size counts the five data bytes without the three padding zeros, and the colour starts
    // after the padding.
    appendInt (mixed, 5);
    mixed.insert (mixed.end(), { 1, 2, 3, 4, 5, 0, 0, 0 });
    appendInt (mixed, 0x11223344);

    result = decode (mixed);
    ASSERT_EQ (result.kind, OSCDatagramDecoder::Kind::message);
    const auto& m = *result.message;
    ASSERT_EQ (m.size(), 4);
    EXPECT_EQ (m[0].getInt32(), -503);
    EXPECT_EQ (m[1].getString(), juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f"));
    EXPECT_EQ (m[2].getBlob().getSize(), 5u);
    EXPECT_EQ (m[2].getBlob()[4], 5);
    EXPECT_EQ (m[3].getColour().toInt32(), 0x11223344u);
}

TEST (OSCDatagramDecoder, KeepsTheAddressAsSentAndAcceptsNoArguments)
{
    // JUCE's address pattern drops a trailing slash; the raw address keeps it.
    const auto result = decode (message ("/quorvel/", ","));
    ASSERT_EQ (result.kind, OSCDatagramDecoder::Kind::message);
    EXPECT_EQ (result.address, "/quorvel/");
    EXPECT_TRUE (result.message->isEmpty());
}

TEST (OSCDatagramDecoder, RecognisesBundles)
{
    Bytes bundle;
    appendPaddedString (bundle, "#bundle");
    // These two words form the 64-bit time tag. The size of the first element follows, here 16: 12
    // bytes for the padded address and 4 for the tags.
    appendInt (bundle, 0);
    appendInt (bundle, 1);
    const auto inner = message ("/quorvel/X", ",");
    appendInt (bundle, (juce::uint32) inner.size());
    bundle.insert (bundle.end(), inner.begin(), inner.end());

    EXPECT_EQ (decode (bundle).kind, OSCDatagramDecoder::Kind::bundle);
}

TEST (OSCDatagramDecoder, RejectsMalformedDatagramsWithoutReadingPastTheirEnd)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };

    auto withInt = [] (Bytes b, juce::uint32 v) { appendInt (b, v); return b; };
    auto withBytes = [] (Bytes b, Bytes more) { b.insert (b.end(), more.begin(), more.end()); return b; };

    // 0xfffffffc is -4 as a signed size and almost 4 GiB as an unsigned one, so neither reading
    // fits. In the invalid UTF-8 case 0xc3 opens a two-byte character that 0x28 cannot complete.
    // In "/abc,h" the first zero comes after the h, so the tags are swallowed by the address and
    // the result must not be unsupported.
    const Case cases[] = {
        { "empty", {} },
        { "one byte", { '/' } },
        { "three bytes", { '/', 'a', 0 } },
        { "size not a multiple of four", { '/', 'a', 0, 0, ',' } },
        { "unterminated address", { '/', 'a', 'b', 'c' } },
        { "address without slash", message ("quorvel/X", ",") },
        { "address with a space", message ("/quorvel/A B", ",") },
        { "address with a control character", message ("/quorvel/A\x01", ",") },
        { "address with a non-ASCII byte", message ("/quorvel/\xc3\xa9", ",") },
        { "missing type tags", { '/', 'a', 0, 0 } },
        { "type tags without comma", message ("/a", "f") },
        { "unterminated type tags", withBytes ({ '/', 'a', 0, 0 }, { ',', 'i', 'i', 'i' }) },
        { "too little int data", message ("/a", ",i") },
        { "too little float data", withBytes (message ("/a", ",ff"), { 0, 0, 0, 0 }) },
        { "unterminated string argument", withBytes (message ("/a", ",s"), { 'a', 'b', 'c', 'd' }) },
        { "invalid UTF-8 in a string", withBytes (message ("/a", ",s"), { 0xc3, 0x28, 0, 0 }) },
        { "blob larger than the datagram", withInt (message ("/a", ",b"), 64) },
        { "blob with a negative size", withBytes (withInt (message ("/a", ",b"), 0xfffffffc), { 1, 2, 3, 4 }) },
        { "blob cut short", withBytes (withInt (message ("/a", ",b"), 8), { 1, 2, 3, 4 }) },
        { "blob without its size", message ("/a", ",b") },
        { "unknown type after an unterminated address", { '/', 'a', 'b', 'c', ',', 'h', 0, 0 } },
        { "trailing bytes after the arguments", withInt (message ("/a", ","), 7) },
        { "truncated bundle", { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 } },
        { "not a bundle", withInt (withInt ({ '#', 'b', 'u', 'n', 'd', 'l', 'x', 0 }, 0), 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = decode (c.bytes);
        EXPECT_EQ (result.kind, OSCDatagramDecoder::Kind::malformed);
        EXPECT_FALSE (result.message.has_value());
    }
}

TEST (OSCDatagramDecoder, TellsTypesOutsideOsc10FromGarbage)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* tags;
    };

    auto withInt = [] (Bytes b, juce::uint32 v) { appendInt (b, v); return b; };

    const Case cases[] = {
        { "64-bit integer", withInt (withInt (message ("/a", ",h"), 0), 1), "h" },
        { "time tag", withInt (withInt (message ("/a", ",t"), 0), 1), "t" },
        { "boolean after a float", withInt (message ("/a", ",fT"), 0), "fT" },
        // The payload of an unknown type cannot be measured, so it is not checked.
        { "double without its data", message ("/a", ",d"), "d" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = decode (c.bytes);
        EXPECT_EQ (result.kind, OSCDatagramDecoder::Kind::unsupported);
        EXPECT_EQ (result.address, "/a");
        // The tags come back without the comma but with the known ones included: ",fT" gives "fT".
        EXPECT_EQ (result.typeTags, c.tags);
        EXPECT_FALSE (result.message.has_value());
    }
}

TEST (OSCDatagramDecoder, SurvivesRandomAndMutatedDatagrams)
{
    // A valid datagram of 48 bytes: 24 for the address, 8 for the tags, 8 for the string and 4 for
    // each number.
    auto valid = message ("/quorvel/GraphicEqGains", ",sif");
    appendPaddedString (valid, "0,0,0,1");
    appendInt (valid, 12);
    appendInt (valid, 0x3f800000);

    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random (1234);
    int decoded = 0;

    for (int round = 0; round < 20000; ++round)
    {
        Bytes bytes = valid;

        if (round % 2 == 0)
        {
            // The byte is changed before the cut because the cut may leave no bytes, and an index
            // modulo zero is undefined.
            bytes[(size_t) random() % bytes.size()] = (juce::uint8) random();
            // The + 1 lets the full 48 bytes survive in about one round of 49. Without it the last
            // argument would always be cut.
            bytes.resize ((size_t) random() % (bytes.size() + 1));
        }
        else
        {
            bytes.resize ((size_t) random() % 64);
            for (auto& b : bytes)
                b = (juce::uint8) random();
        }

        if (decode (bytes).kind == OSCDatagramDecoder::Kind::message)
            ++decoded;
    }

    // Guards the test itself: if no round gave a message, the loop would have exercised the
    // rejecting paths alone.
    EXPECT_GT (decoded, 0);
}
