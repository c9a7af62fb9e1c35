#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "link/OSCDatagramReceiver.h"

#include <gtest/gtest.h>

#include <thread>

#if JUCE_LINUX
 #include <unistd.h>

namespace
{
    // At its first delivery it makes a pipe readable, as the display's
    // connection is when the user moves the mouse during a flood.
    struct FirstDeliveryPoke : OSCDatagramReceiver::Listener
    {
        void datagramMessageReceived (const juce::String&, const juce::OSCMessage&) override
        {
            if (deliveries++ == 0)
            {
                EXPECT_EQ (write (pokeFd, "x", 1), 1);
            }
        }

        int pokeFd = -1;
        int deliveries = 0;
    };
} // namespace

TEST (OSCDatagramReceiver, ABacklogLetsTheMessageLoopLookAtTheDisplayBetweenBatches)
{
    int pipeFds[2];
    ASSERT_EQ (pipe (pipeFds), 0);

    FirstDeliveryPoke listener;
    listener.pokeFd = pipeFds[1];

    OSCDatagramReceiver receiver;
    ASSERT_TRUE (receiver.addRoute ("127.0.0.1", &listener));

    const auto port = TestHelpers::offerFreePorts ([&] (int offered) { return receiver.connect (offered); });
    ASSERT_NE (port, 0);

    // Four batches of different names wait while the message thread is away.
    constexpr int names = 4 * OSCDatagramReceiver::maxDeliveriesPerCallback;
    static_assert (names < (int) OSCDatagramReceiver::maxWaitingAddresses);

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));

    for (int i = 0; i < names; ++i)
    {
        ASSERT_TRUE (sender.send (juce::OSCMessage (juce::OSCAddressPattern ("/quorvel/Name" + juce::String (i)), i)));

        // Paced by the reading thread, so that the system's receive buffer never drops one.
        while (receiver.getStatistics().accepted + 64 < (juce::uint64) i + 1)
            std::this_thread::yield();
    }

    const auto waitStart = juce::Time::getMillisecondCounter();

    while (receiver.getStatistics().accepted < (juce::uint64) names && juce::Time::getMillisecondCounter() - waitStart < 10000)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_EQ (receiver.getStatistics().accepted, (juce::uint64) names);

    bool looked = false;
    juce::uint64 deliveredWhenLooked = 0;

    juce::LinuxEventLoop::registerFdCallback (pipeFds[0], [&] (int fd)
    {
        char byte;
        EXPECT_EQ (read (fd, &byte, 1), 1);

        if (! looked)
            deliveredWhenLooked = receiver.getStatistics().delivered;

        looked = true;
    });

    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return looked && receiver.getStatistics().delivered == (juce::uint64) names; }, 10000));
    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);

    EXPECT_EQ (listener.deliveries, names) << "every name arrives";
    EXPECT_LT (deliveredWhenLooked, (juce::uint64) names) << "the loop looked at other sources only after the whole backlog";

    receiver.disconnect();
    close (pipeFds[0]);
    close (pipeFds[1]);
}
#endif
