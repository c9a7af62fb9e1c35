// What a show-control client may ask, and what it is told when the request
// cannot be carried out. Pure: no socket, no device.

#include "remote/RemoteRateLimiter.h"
#include "remote/RemoteRequest.h"
#include "remote/RemoteSubscribers.h"
#include "remote/RemoteWire.h"
#include "common/OSCDatagramDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    using Arguments = std::vector<juce::OSCArgument>;

    // The address under test goes to parse as a separate string, so "/x" is only a placeholder.
    // That lets a test use text juce::OSCAddressPattern would throw on, such as the line breaks
    // further down. Called with no arguments it gives an empty message.
    juce::OSCMessage message (const Arguments& arguments = {})
    {
        juce::OSCMessage m { juce::OSCAddressPattern ("/x") };

        for (const auto& a : arguments)
            m.addArgument (a);

        return m;
    }

    // The C++ type picks the OSC type tag, so i (1) and f (1.0f) are different arguments. The
    // table uses both to show which settings accept either.
    juce::OSCArgument f (float v) { return juce::OSCArgument (v); }
    juce::OSCArgument i (int v) { return juce::OSCArgument ((juce::int32) v); }
    juce::OSCArgument s (const char* v) { return juce::OSCArgument (juce::String (v)); }

    // Parses and, for a set, checks the value as the remote control does.
    juce::String outcome (const juce::String& address, const Arguments& arguments, bool lineLevel = false)
    {
        const auto parsed = RemoteRequest::parse (address, message (arguments));

        if (! parsed.ok)
            return parsed.error;

        // Only a set goes on to the value check. The lines below dereference findSettable's result
        // and the request's value directly, so they rely on parse having let through only a
        // settable name that came with a value.
        if (parsed.request.verb != RemoteRequest::Verb::set)
            return "ok";

        // checkValue fills this in with the value as it would be applied, which may differ from
        // the one sent: 0.416 comes back as 0.42.
        double value = 0.0;
        const auto* setting = RemoteRequest::findSettable (parsed.request.name);
        const auto refusal = RemoteRequest::checkValue (*setting, *parsed.request.value, lineLevel, value);
        // Whole values are printed without a decimal part, so 1.0 reads "ok 1" and -503.0 reads
        // "ok -503", while 0.42 keeps its decimals. This has to follow checkValue, which sets the
        // value.
        const auto text = value == std::floor (value) ? juce::String ((juce::int64) value) : juce::String (value);
        return refusal.isNotEmpty() ? refusal : "ok " + text;
    }
} // namespace

// The whole reply is compared, so the wording of a refusal is pinned as well as the value. A known
// name that is read-only "cannot be set", while a name outside the list is "unknown". In the band
// gain code, -503 is band 5 with gain -3; 510 would be band 5 with gain 10, above the limit of 6,
// and is refused.
TEST (RemoteRequest, EachRequestIsTakenOrRefusedWithItsReason)
{
    const struct
    {
        const char* address;
        Arguments arguments;
        // Either the refusal in full, "ok" for a request that sets nothing, or "ok " and the value
        // after checkValue.
        const char* expected;
    } cases[] = {
        { "/quorvelControl/1/DenoiserStrength", { f (0.4f) }, "ok 0.4" },
        { "/quorvelControl/1/DenoiserStrength", { i (1) }, "ok 1" },
        { "/quorvelControl/1/DenoiserStrength", { f (0.416f) }, "ok 0.42" }, // the slider's whole percent
        { "/quorvelControl/1/DenoiserStrength", { f (1.5f) }, "DenoiserStrength takes a float 0..1" },
        { "/quorvelControl/1/DenoiserStrength", { s ("0.4") }, "DenoiserStrength takes a float 0..1" },
        { "/quorvelControl/1/DenoiserStrength", {}, "DenoiserStrength takes a float 0..1" },
        { "/quorvelControl/1/DenoiserStrength", { f (std::numeric_limits<float>::quiet_NaN()) }, "DenoiserStrength takes a float 0..1" },
        { "/quorvelControl/stage-left/LowCutFrequencyInHz", { f (99.0f) }, "LowCutFrequencyInHz takes a float 100..300" },
        { "/quorvelControl/selected/AdaptiveGainMax", { f (12.0f) }, "ok 12" },
        { "/quorvelControl/1/GraphicEqBypassed", { i (1) }, "ok 1" },
        { "/quorvelControl/1/GraphicEqBypassed", { f (0.5f) }, "GraphicEqBypassed takes 0 or 1" },
        { "/quorvelControl/1/GraphicEqBypassed", { i (2) }, "GraphicEqBypassed takes 0 or 1" },
        { "/quorvelControl/1/PhantomPowerState", { i (1) }, "ok 1" },
        { "/quorvelControl/1/PreAmpState", { f (2.0f) }, "ok 2" },
        { "/quorvelControl/1/PreAmpState", { i (3) }, "PreAmpState takes a whole number 0..2" },
        { "/quorvelControl/1/OutputPadMultiplierState", { i (3) }, "ok 3" },
        { "/quorvelControl/1/IntCodedGraphicEqBandGain", { i (-503) }, "ok -503" },
        { "/quorvelControl/1/IntCodedGraphicEqBandGain", { i (510) }, "IntCodedGraphicEqBandGain takes an int: band 0..22 times 100 plus the gain's size, signed as the gain -9..6" },
        { "/quorvelControl/1/LimiterBypassed", { i (1) }, "LimiterBypassed cannot be set" },   // no toggle in the window
        { "/quorvelControl/1/SpeechDetected", { i (1) }, "SpeechDetected cannot be set" },
        { "/quorvelControl/1/SwitchLineLevelModeAfterRestart", { i (1) }, "unknown name SwitchLineLevelModeAfterRestart" },
        { "/quorvelControl/1/SetStaticQuorvelIp", { s ("10.0.0.9") }, "unknown name SetStaticQuorvelIp" },
        { "/quorvelControl/1/Nonsense", { i (1) }, "unknown name Nonsense" },
        { "/quorvelControl/1/status", { s ("x") }, "status cannot be set" },
        { "/quorvelControl/bad.name/DenoiserStrength", { f (0.1f) }, "unknown device bad.name" },
        { "/quorvelControl/1/DenoiserStrength/more", { f (0.1f) }, "unknown address /quorvelControl/1/DenoiserStrength/more" },
        { "/quorvelControl/", {}, "unknown address /quorvelControl/" },
        { "/quorvel/DenoiserStrength", { f (0.1f) }, "unknown address /quorvel/DenoiserStrength" },
        { "/quorvelControl/1/apply", {}, "ok" },
        { "/quorvelControl/1/preset", { s ("Church") }, "ok" },
        { "/quorvelControl/1/preset", { i (1) }, "preset takes a preset name" },
        { "/quorvelControl/subscribe", {}, "ok" },
        { "/quorvelControl/subscribe", { i (9101) }, "ok" },
        { "/quorvelControl/subscribe", { i (70000) }, "subscribe takes a port 1..65535" },
        { "/quorvelControl/unsubscribe", {}, "ok" },
        { "/quorvelControl/get", { i (1), s ("DenoiserStrength") }, "ok" },
        { "/quorvelControl/get", { s ("selected"), s ("status") }, "ok" },
        { "/quorvelControl/get", { s ("DenoiserStrength") }, "get takes a device and a name" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (outcome (c.address, c.arguments), juce::String (c.expected)) << c.address;

    // The adaptive range's limits follow the device's level mode.
    EXPECT_EQ (outcome ("/quorvelControl/1/AdaptiveGainMax", { f (12.0f) }, true), "AdaptiveGainMax takes a float -3..3");
    // The narrower range still lets values through: -2 lies in -3..3. The 12 refused just above is
    // accepted in the table, where lineLevel is false.
    EXPECT_EQ (outcome ("/quorvelControl/1/AdaptiveGainMax", { f (-2.0f) }, true), "ok -2");
}

// The address is 402 characters long and every second one after "/x" is a line break, so
// shortening it alone would still leave control characters in the error.
TEST (RemoteRequest, AQuotedAddressIsShortAndHasNoControlCharacters)
{
    const auto address = "/x" + juce::String::repeatedString ("a\n", 200);
    const auto error = RemoteRequest::parse (address, message()).error;
    // The limit covers the whole error text, not just the quoted address.
    EXPECT_LE (error.length(), 120);
    EXPECT_FALSE (error.containsAnyOf ("\n\r\t"));
}

TEST (RemoteWire, WhatItWritesTheStrictDecoderReadsBack)
{
    juce::OSCMessage m { juce::OSCAddressPattern ("/quorvelControl/1/status") };
    m.addString ("Status: Connected");
    m.addInt32 (-7);
    m.addFloat32 (0.25f);

    const auto data = RemoteWire::encode (m);
    // OSC pads every part to four bytes. The 24 characters of the address need a terminator and so
    // take 28, the type tags 8, the string 20 and the two numbers 4 each, 64 in all.
    EXPECT_EQ (data.getSize() % 4, 0u);
    const auto decoded = OSCDatagramDecoder::decode (data.getData(), data.getSize());
    // Fatal, because the lines below dereference the decoded message, which a datagram of another
    // kind need not have.
    ASSERT_EQ (decoded.kind, OSCDatagramDecoder::Kind::message);
    EXPECT_EQ (decoded.address, "/quorvelControl/1/status");
    ASSERT_EQ (decoded.message->size(), 3);
    EXPECT_EQ ((*decoded.message)[0].getString(), "Status: Connected");
    EXPECT_EQ ((*decoded.message)[1].getInt32(), -7);
    // An exact comparison works here because 0.25 has an exact binary form.
    EXPECT_EQ ((*decoded.message)[2].getFloat32(), 0.25f);
}

TEST (RemoteRateLimiter, ABurstPassesAFloodIsCutToTheSustainedRateAndClientsAreApart)
{
    // The rate is in messages a second, while allow takes the time in milliseconds from its
    // caller. The test therefore covers two seconds without waiting.
    RemoteRateLimiter limiter (200.0);
    int passed = 0;

    // 1000 messages a second for two seconds.
    for (int k = 0; k < 2000; ++k)
        passed += limiter.allow ("127.0.0.1", k * 1.0) ? 1 : 0;

    // A second's worth at once, then the rate.
    EXPECT_GE (passed, 200 + 2 * 200 - 2);
    // The last call comes at 1999 ms, when just under 400 more have been earned on top of the
    // first 200. The count lands near 599, and the bounds leave a little room for rounding.
    EXPECT_LE (passed, 200 + 2 * 200 + 1);

    // Another client was not slowed by the first.
    EXPECT_TRUE (limiter.allow ("127.0.0.2", 2000.0));
}

TEST (RemoteSubscribers, AtMostSixteenALeaseOfThirtySecondsAndMetersTenASecondNewestWins)
{
    RemoteSubscribers subscribers;
    using Outcome = RemoteSubscribers::Outcome;

    // One IP address with different ports fills the table, so a client is told apart by its
    // address and port together.
    for (int k = 0; k < RemoteSubscribers::maxSubscribers; ++k)
        EXPECT_EQ (subscribers.subscribe ({ "127.0.0.1", 9000 + k }, 0.0), Outcome::added);

    // A newcomer is turned away when the table is full, but the next line shows that a client
    // already in it can still renew.
    EXPECT_EQ (subscribers.subscribe ({ "127.0.0.1", 8999 }, 0.0), Outcome::full);
    EXPECT_EQ (subscribers.subscribe ({ "127.0.0.1", 9000 }, 20000.0), Outcome::renewed);

    // The renewed one lasts 30 s from its renewal; the others end at 30 s.
    EXPECT_EQ (subscribers.expire (29999.0), 0);
    // The lease ends at exactly 30 s, not after it: nothing expires at 29999 ms and all but the
    // renewed client at 30000 ms.
    EXPECT_EQ (subscribers.expire (30000.0), RemoteSubscribers::maxSubscribers - 1);
    EXPECT_TRUE (subscribers.isSubscribed ({ "127.0.0.1", 9000 }));
    // Renewed at 20000 ms plus 30000 ms gives 50000 ms.
    EXPECT_EQ (subscribers.expire (50000.0), 1);

    const RemoteSubscribers::Client client { "127.0.0.1", 9000 };
    // The table is empty again, and since every time is passed in, the test can start over from 0.
    subscribers.subscribe (client, 0.0);
    // Each message has the same address, so a later one takes the place of one still waiting.
    const auto meter = [] (int value)
    {
        juce::OSCMessage m { juce::OSCAddressPattern ("/quorvelControl/1/HardwareGain") };
        m.addInt32 (value);
        return m;
    };

    // True means the meter may go out now; false means it is held back until takeDueMeters hands
    // it over.
    EXPECT_TRUE (subscribers.offerMeter (client, meter (1), 0.0));
    EXPECT_FALSE (subscribers.offerMeter (client, meter (2), 20.0));
    EXPECT_FALSE (subscribers.offerMeter (client, meter (3), 40.0));
    EXPECT_TRUE (subscribers.takeDueMeters (90.0).empty());

    // Ten a second means 100 ms between meters, counted from the one sent at 0, so the held one is
    // due at 100 ms but not at 90 ms.
    const auto due = subscribers.takeDueMeters (100.0);
    ASSERT_EQ (due.size(), 1u);
    EXPECT_EQ (due[0].second[0].getInt32(), 3); // the newest
    // Only meter 2 was replaced: 1 went out at once and 3 was taken when due.
    EXPECT_EQ (subscribers.metersSuperseded, 1u);
    EXPECT_FALSE (subscribers.offerMeter (client, meter (4), 150.0)); // 50 ms after the last one went
}
