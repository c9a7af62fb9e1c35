#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "link/OSCDatagramReceiver.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

namespace
{
    struct CountingListener : OSCDatagramReceiver::Listener
    {
        void datagramMessageReceived (const juce::String&, const juce::OSCMessage&) override { ++received; }
        int received = 0;
    };
} // namespace

// The computer port stays the program's alone: another program that asks the
// system for address reuse (as JUCE's sockets and many OSC tools do) cannot bind
// it too, which on Windows it could unless the port is claimed exclusively.
TEST (OSCDatagramReceiver, HoldsItsPortAgainstASocketThatAsksForReuse)
{
    CountingListener device;
    OSCDatagramReceiver receiver;
    ASSERT_TRUE (receiver.addRoute ("127.0.0.1", &device));
    const auto port = TestHelpers::offerFreePorts ([&] (int offered) { return receiver.connect (offered); });
    ASSERT_NE (port, 0);

    juce::DatagramSocket intruder (false);
    ASSERT_TRUE (intruder.setEnablePortReuse (true));
    EXPECT_FALSE (intruder.bindToPort (port)) << "another socket bound the program's port";
    EXPECT_FALSE (intruder.bindToPort (port, "127.0.0.1")) << "another socket bound the program's port on loopback";

    // The device's datagrams still come to the program.
    OscTestPeer peer;
    ASSERT_TRUE (peer.sendInt (port, "/quorvel/PreAmpState", 1));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return device.received == 1; }));

    receiver.disconnect();
}

// Devices other than 127.0.0.1 on loopback: Linux answers the whole 127/8.
#if JUCE_LINUX
namespace
{
    // What one sender's route received, in order.
    struct Recorded : OSCDatagramReceiver::Listener
    {
        void datagramMessageReceived (const juce::String& address, const juce::OSCMessage& message) override
        {
            addresses.add (address);
            values.add (message.size() > 0 && message[0].isInt32() ? message[0].getInt32() : -1);
            deliveryNumbers.push_back (++*deliveryCounter);
        }

        juce::StringArray addresses;
        juce::Array<int> values;
        std::vector<int> deliveryNumbers; // across all recorders, counted from 1
        int* deliveryCounter = nullptr;
    };

    // A socket that sends from one loopback address, as one device does.
    struct DeviceSocket
    {
        explicit DeviceSocket (const juce::String& fromAddress) : address (fromAddress)
        {
            bound = socket.bindToPort (0, fromAddress);
        }

        // One OSC message with one int32 argument.
        bool send (const juce::String& name, int value, int port)
        {
            juce::MemoryOutputStream out;
            const auto pad = [&out] { while (out.getDataSize() % 4 != 0) out.writeByte (0); };
            out.write (name.toRawUTF8(), name.getNumBytesAsUTF8() + 1);
            pad();
            out.write (",i", 3);
            pad();
            out.writeIntBigEndian (value);

            return socket.write ("127.0.0.1", port, out.getData(), (int) out.getDataSize()) == (int) out.getDataSize();
        }

        juce::String address;
        juce::DatagramSocket socket { false };
        bool bound = false;
    };

    // Waits, without running the message loop, until the reading thread has taken this many messages.
    bool waitForAccepted (const OSCDatagramReceiver& receiver, juce::uint64 count)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (receiver.getStatistics().accepted + receiver.getStatistics().foreign < count)
        {
            if (juce::Time::getMillisecondCounter() - start > 10000)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }
} // namespace

TEST (OSCDatagramReceiver, EachSenderKeepsItsOwnValuesItsOwnLimitAndItsTurn)
{
    int deliveries = 0;
    Recorded two, three;
    two.deliveryCounter = three.deliveryCounter = &deliveries;

    OSCDatagramReceiver receiver;
    ASSERT_TRUE (receiver.addRoute ("127.0.0.2", &two));
    ASSERT_TRUE (receiver.addRoute ("127.0.0.3", &three));
    EXPECT_FALSE (receiver.addRoute ("127.0.0.3", &two)) << "an address has one listener";

    const auto port = TestHelpers::offerFreePorts ([&] (int offered) { return receiver.connect (offered); });
    ASSERT_NE (port, 0);

    DeviceSocket deviceTwo ("127.0.0.2"), deviceThree ("127.0.0.3"), stranger ("127.0.0.9");
    ASSERT_TRUE (deviceTwo.bound && deviceThree.bound && stranger.bound);

    // Device 2 floods more names than may wait; devices 3 and 2 both report the
    // same name; all while the message thread is away.
    constexpr int flood = (int) OSCDatagramReceiver::maxWaitingAddresses + 100;
    juce::uint64 sent = 0;

    for (int i = 0; i < flood; ++i)
    {
        ASSERT_TRUE (deviceTwo.send ("/quorvel/Flood" + juce::String (i), i, port));
        ++sent;

        // Paced by the reading thread, so that the system's receive buffer never drops one.
        ASSERT_TRUE (waitForAccepted (receiver, sent > 64 ? sent - 64 : 0));
    }

    ASSERT_TRUE (deviceThree.send ("/quorvel/DenoiserStrength", 3, port));
    ASSERT_TRUE (stranger.send ("/quorvel/DenoiserStrength", 9, port));
    sent += 2;
    ASSERT_TRUE (waitForAccepted (receiver, sent));

    const auto ofTwo = receiver.getStatistics ("127.0.0.2");
    const auto ofThree = receiver.getStatistics ("127.0.0.3");
    EXPECT_EQ (ofTwo.overflow, 100u) << "the flooding sender fills only its own room";
    EXPECT_EQ (ofThree.overflow, 0u);
    EXPECT_EQ (ofThree.accepted, 1u);
    EXPECT_EQ (receiver.getStatistics().foreign, 1u);

    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return receiver.getStatistics().delivered == OSCDatagramReceiver::maxWaitingAddresses + 1; }, 10000));

    // Device 3's one answer came in the first turn, not behind device 2's backlog.
    ASSERT_EQ (three.addresses, juce::StringArray ({ "/quorvel/DenoiserStrength" }));
    EXPECT_EQ (three.values[0], 3);
    EXPECT_LE (three.deliveryNumbers.front(), 2);
    EXPECT_EQ (two.addresses.size(), (int) OSCDatagramReceiver::maxWaitingAddresses);

    // The same name from both devices: neither value overwrites the other.
    ASSERT_TRUE (deviceTwo.send ("/quorvel/DenoiserStrength", 2, port));
    ASSERT_TRUE (deviceThree.send ("/quorvel/DenoiserStrength", 33, port));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return two.values.getLast() == 2 && three.values.getLast() == 33; }, 10000));
    EXPECT_EQ (three.values.size(), 2);

    // A route taken away gets nothing more; its sender is foreign from then on.
    receiver.removeRoute (&three);
    ASSERT_TRUE (deviceThree.send ("/quorvel/DenoiserStrength", 34, port));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return receiver.getStatistics().foreign == 2; }, 10000));
    EXPECT_EQ (three.values.size(), 2);

    receiver.disconnect();
}
#endif
