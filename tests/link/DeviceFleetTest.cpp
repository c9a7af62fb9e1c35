#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "link/DeviceFleet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST (DeviceFleet, TheListKeepsNamesUniqueAddressesSingleAndRowsStable)
{
    DeviceFleet fleet;
    ASSERT_EQ (fleet.size(), 1);
    EXPECT_EQ (fleet.getLink (0).getName(), "quorvel-1");

    struct Case
    {
        const char* name;
        const char* address;
        ErrorCode expected;
    };

    const Case cases[] = {
        { "stage-left", "10.0.0.2", SUCCESS },
        { "", "10.0.0.3", SUCCESS },                          // named for it: quorvel-2
        { "Stage-Left", "10.0.0.4", DEVICE_NAME_TAKEN },       // told apart without case
        { "stage left", "10.0.0.4", DEVICE_NAME_INVALID },     // not an OSC address part
        { "stage/left", "10.0.0.4", DEVICE_NAME_INVALID },
        { "podium", "010.0.0.2", DEVICE_ADDRESS_TAKEN },       // the same address written otherwise
        { "podium", "10.0.0.256", INVALID_IP_FORMAT },
        { "podium", "10.0.0.4", SUCCESS },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.address);
        EXPECT_EQ (fleet.add (c.name, c.address), c.expected);
    }

    ASSERT_EQ (fleet.size(), 4);
    EXPECT_EQ (fleet.getLink (2).getName(), "quorvel-2");
    EXPECT_EQ (fleet.indexOfAddress ("10.0.0.4/24"), 3);

    EXPECT_EQ (fleet.rename (3, "stage-left"), DEVICE_NAME_TAKEN);
    EXPECT_EQ (fleet.setAddress (3, "10.0.0.2"), DEVICE_ADDRESS_TAKEN);
    EXPECT_EQ (fleet.getLink (3).getAddress(), "10.0.0.4");

    // Removing a row moves only the rows after it; the last device stays.
    auto* podium = &fleet.getLink (3);
    ASSERT_EQ (fleet.remove (1), SUCCESS);
    EXPECT_EQ (&fleet.getLink (2), podium);

    while (fleet.size() > 1)
        ASSERT_EQ (fleet.remove (fleet.size() - 1), SUCCESS);

    EXPECT_EQ (fleet.remove (0), DEVICE_LIST_NEEDS_ONE);

    // At most 64 devices.
    for (int i = 1; i < DeviceFleet::maxDevices; ++i)
        ASSERT_EQ (fleet.add ({}, "10.0.1." + juce::String (i)), SUCCESS);

    EXPECT_EQ (fleet.add ({}, "10.0.2.1"), DEVICE_LIST_FULL);
    EXPECT_EQ (fleet.size(), DeviceFleet::maxDevices);
}

TEST (DeviceFleet, ANewHeartbeatTakesTheMiddleOfTheWidestGap)
{
    struct Case
    {
        const char* name;
        std::vector<double> otherNextTicks; // with now at 10000
        int expectedDelay;
    };

    const Case cases[] = {
        { "alone: a period, as one device always had", {}, 1200 },
        { "one other ticking now", { 10000.0 }, 1200 + 600 },
        { "one other due in 300 ms", { 10300.0 }, 1200 + 900 },
        { "two others half a period apart", { 10000.0, 10600.0 }, 1200 + 900 },
        { "ticks further away than a period count by phase", { 12400.0, 13000.0 }, 1200 + 900 },
        { "the widest gap wraps round", { 10100.0, 10200.0 }, 1200 + 750 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (DeviceFleet::chooseFirstTickDelay (10000.0, c.otherNextTicks, 1200), c.expectedDelay);
    }
}

// The timer may call early or late; the ticks keep the times they were given.
TEST (DeviceFleet, AHeartbeatTickKeepsItsTimeWhenTheTimerCallsEarlyOrLate)
{
    struct Case
    {
        const char* name;
        double now; // the tick is due at 10000
        bool tickNow;
        double nextDueAt;
    };

    const Case cases[] = {
        { "on time", 10000.0, true, 11200.0 },
        { "a millisecond early counts as on time", 9999.0, true, 11200.0 },
        { "177 ms early: no request yet, the tick stays due", 9823.0, false, 10000.0 },
        { "100 ms late: the next one keeps the time", 10100.0, true, 11200.0 },
        { "700 ms late: the next one comes a period after that", 10700.0, true, 12400.0 },
        { "two periods late: one request now, the next on time", 12500.0, true, 13600.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto plan = DeviceLink::planHeartbeat (c.now, 10000.0, 1200);
        EXPECT_EQ (plan.tickNow, c.tickNow);
        EXPECT_DOUBLE_EQ (plan.nextDueAt, c.nextDueAt);
    }
}

#if JUCE_LINUX
// Eight devices connected one after the other: their heartbeats are spread over
// the period instead of coming together, and each asks only its own device.
TEST (DeviceFleet, ConnectedDevicesAskAtSpreadMoments)
{
    constexpr int numDevices = 8;
    DeviceFleet fleet;
    fleet.computerIp = "127.0.0.1";

    // The devices' port is one this test holds, so that no other program's device hears the requests.
    juce::DatagramSocket devicesPort { false };
    ASSERT_TRUE (devicesPort.bindToPort (0));
    fleet.devicePort = devicesPort.getBoundPort();
    fleet.setAddress (0, "127.0.0.2");

    for (int i = 1; i < numDevices; ++i)
        ASSERT_EQ (fleet.add ({}, "127.0.0." + juce::String (i + 2)), SUCCESS);

    const auto port = TestHelpers::offerFreePorts ([&] (int offered)
    {
        fleet.computerPort = offered;

        if (fleet.connect (0) == SUCCESS)
            return true;

        fleet.disconnect (0);
        return false;
    });
    ASSERT_NE (port, 0);

    for (const auto code : fleet.connectAll())
        EXPECT_EQ (code, SUCCESS);

    std::vector<double> phases;

    for (int i = 0; i < numDevices; ++i)
    {
        ASSERT_TRUE (fleet.getLink (i).isHeartbeatRunning());
        phases.push_back (std::fmod (fleet.getLink (i).getNextTickAt(), (double) DeviceLink::heartbeatPeriodMs));
    }

    std::sort (phases.begin(), phases.end());
    auto narrowest = phases.front() + DeviceLink::heartbeatPeriodMs - phases.back();

    for (size_t i = 1; i < phases.size(); ++i)
        narrowest = std::min (narrowest, phases[i] - phases[i - 1]);

    // Evenly spread would be 150 ms apart; connecting takes a little time of its own.
    EXPECT_GT (narrowest, DeviceLink::heartbeatPeriodMs / numDevices * 0.66);

    for (int i = 0; i < numDevices; ++i)
        EXPECT_EQ (fleet.disconnect (i), SUCCESS);

    EXPECT_FALSE (fleet.receiver.isConnected()) << "the last device to leave closes the one socket";
}
#endif
