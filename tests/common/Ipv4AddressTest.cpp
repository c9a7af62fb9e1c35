/*
 * Runs a table of strings through Ipv4Address and holds its two functions to one expected column,
 * so that isValid() accepts a text just when canonical() gives a non-empty address for it.
 */
#include "common/Ipv4Address.h"

#include <gtest/gtest.h>

TEST (Ipv4Address, ReadsDottedDecimalAndGivesTheCanonicalForm)
{
    struct Case
    {
        const char* text;
        const char* canonical; // "" for no address
    };

    // Leading zeros are accepted within three digits and then dropped: 010 reads as 10, while 0001
    // is refused although its value is 1.
    const Case cases[] = {
        { "192.168.1.250", "192.168.1.250" },
        { "0.0.0.0", "0.0.0.0" },
        { "255.255.255.255", "255.255.255.255" },
        { "010.001.1.1", "10.1.1.1" }, // decimal, not octal
        { "127.000.0.01", "127.0.0.1" },

        { "256.1.1.1", "" },
        { "300.0.0.1", "" },
        { "1.2.3", "" },
        { "1.2.3.4.5", "" },
        { "1.2.3.", "" },
        { "1..2.3", "" },
        { "0001.2.3.4", "" },
        { "a.b.c.d", "" },
        { "quorvel.local", "" },
        { "::1", "" },
        { "-1.2.3.4", "" },
        { "+1.2.3.4", "" },
        { "1.2.3.4 5", "" },
        { " 1.2.3.4", "" }, // callers trim what a user typed around it
        { "1.2.3.4\n", "" },
        { "1.2.3.4/24", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Ipv4Address::canonical (c.text), juce::String (c.canonical));
        EXPECT_EQ (Ipv4Address::isValid (c.text), juce::String (c.canonical).isNotEmpty());
    }
}
