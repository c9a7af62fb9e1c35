// One device floods the shared receive socket as fast as loopback carries;
// the other devices' answers must all still be delivered. They share the
// system's receive buffer with the flood, so this fails as soon as reading
// falls behind the flood and the buffer drops their datagrams.

#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "link/OSCDatagramReceiver.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <sys/resource.h>
 #include <sys/socket.h>
 #include <sys/syscall.h>
 #include <unistd.h>

 #include <atomic>
 #include <map>
 #include <thread>

namespace
{
    // An OSC message with one int32 argument.
    juce::MemoryBlock oscInt (const juce::String& address, int value)
    {
        juce::MemoryOutputStream out;
        const auto pad = [&out] { while (out.getDataSize() % 4 != 0) out.writeByte (0); };
        out.write (address.toRawUTF8(), address.getNumBytesAsUTF8() + 1);
        pad();
        out.write (",i", 3);
        pad();
        out.writeIntBigEndian (value);
        return out.getMemoryBlock();
    }

    // A device's socket on its own loopback address.
    struct DeviceSocket
    {
        explicit DeviceSocket (const char* fromAddress)
        {
            handle = ::socket (AF_INET, SOCK_DGRAM, 0);
            sockaddr_in local {};
            local.sin_family = AF_INET;
            inet_pton (AF_INET, fromAddress, &local.sin_addr);
            bound = handle >= 0 && ::bind (handle, reinterpret_cast<sockaddr*> (&local), sizeof (local)) == 0;
        }

        ~DeviceSocket()
        {
            if (handle >= 0)
                ::close (handle);
        }

        bool send (const juce::MemoryBlock& datagram, int port) const
        {
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons ((uint16_t) port);
            inet_pton (AF_INET, "127.0.0.1", &to.sin_addr);
            return ::sendto (handle, datagram.getData(), datagram.getSize(), 0, reinterpret_cast<sockaddr*> (&to), sizeof (to))
                   == (ssize_t) datagram.getSize();
        }

        int handle = -1;
        bool bound = false;
    };

    // The latest value of each address one route was given.
    struct Latest : OSCDatagramReceiver::Listener
    {
        void datagramMessageReceived (const juce::String& address, const juce::OSCMessage& message) override
        {
            values[address] = message.size() > 0 && message[0].isInt32() ? message[0].getInt32() : -1;
        }

        bool hasAll (int names, int value) const
        {
            for (int i = 0; i < names; ++i)
            {
                const auto found = values.find ("/quorvel/State" + juce::String (i));

                if (found == values.end() || found->second != value)
                    return false;
            }

            return true;
        }

        std::map<juce::String, int> values;
    };

    struct FloodCase
    {
        const char* what;
        std::vector<juce::String> names; // the flood goes round these
    };

    void PrintTo (const FloodCase& floodCase, std::ostream* out)
    {
        *out << floodCase.what;
    }
} // namespace

class OSCDatagramReceiverFlood : public ::testing::TestWithParam<FloodCase>
{
};

TEST_P (OSCDatagramReceiverFlood, EveryOtherDeviceGetsEachOfItsAnswersThrough)
{
   #if defined (QC_SANITIZED)
    // Whether reading outruns a sender at loopback's full rate is a question of
    // speed, and the sanitizers slow the reader several times over while the
    // flooding thread spends its time in the system: the answer here would be
    // about the instrumentation. The room benchmark asks it of the real program.
    GTEST_SKIP() << "measures the reader's speed, which the sanitizers change";
   #endif

    const char* quietAddresses[] = { "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6" };
    constexpr int numQuiet = 4;
    constexpr int answerNames = 24; // about a device's full state answer
    constexpr int rounds = 20;

    Latest flooder;
    Latest quiet[numQuiet];
    OSCDatagramReceiver receiver;
    ASSERT_TRUE (receiver.addRoute ("127.0.0.2", &flooder));

    for (int d = 0; d < numQuiet; ++d)
        ASSERT_TRUE (receiver.addRoute (quietAddresses[d], &quiet[d]));

    const auto port = TestHelpers::offerFreePorts ([&] (int offered) { return receiver.connect (offered); });
    ASSERT_NE (port, 0);

    DeviceSocket flooding ("127.0.0.2");
    ASSERT_TRUE (flooding.bound);

    std::vector<std::unique_ptr<DeviceSocket>> devices;

    for (auto* address : quietAddresses)
    {
        devices.push_back (std::make_unique<DeviceSocket> (address));
        ASSERT_TRUE (devices.back()->bound);
    }

    // The flood: as fast as the socket takes it, until the answers are all through.
    std::vector<juce::MemoryBlock> floodDatagrams;

    for (int i = 0; i < 600; ++i)
        floodDatagrams.push_back (oscInt (GetParam().names[(size_t) i % GetParam().names.size()], i));

    std::atomic<bool> stop { false };
    std::thread floodThread ([&]
    {
        // A real flooding device has a processor of its own; here it shares
        // ours, so it gets only what the receiver leaves over on a busy machine.
        setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 19);

        for (size_t i = 0; ! stop; ++i)
            flooding.send (floodDatagrams[i % floodDatagrams.size()], port);
    });

    // Each round's answers go out while the flood is seen going on.
    const auto floodRead = [&] { return receiver.getStatistics ("127.0.0.2").datagrams; };
    const auto floodGoesOn = [&] (juce::uint64 since) { return TestHelpers::pumpUntil ([&] { return floodRead() > since + 2000; }, 30000); };
    ASSERT_TRUE (floodGoesOn (0));

    // Round after round, every device answers in full; each answer must come
    // through whole before the next, however long the machine takes.
    int failedRound = -1;

    for (int round = 1; round <= rounds && failedRound < 0; ++round)
    {
        ASSERT_TRUE (floodGoesOn (floodRead())) << "the flood stopped";

        for (int d = 0; d < numQuiet; ++d)
            for (int i = 0; i < answerNames; ++i)
                ASSERT_TRUE (devices[(size_t) d]->send (oscInt ("/quorvel/State" + juce::String (i), round), port));

        const auto allThrough = [&]
        {
            for (const auto& device : quiet)
                if (! device.hasAll (answerNames, round))
                    return false;

            return true;
        };

        if (! TestHelpers::pumpUntil (allThrough, 30000))
            failedRound = round;
    }

    stop = true;
    floodThread.join();

    EXPECT_EQ (failedRound, -1) << "an answer did not come through whole during the flood (" << GetParam().what << ")";

    for (int d = 0; d < numQuiet; ++d)
    {
        const auto stats = receiver.getStatistics (quietAddresses[d]);
        EXPECT_EQ (stats.datagrams, (juce::uint64) (rounds * answerNames)) << quietAddresses[d] << ": the system dropped its datagrams";
        EXPECT_EQ (stats.overflow, 0u) << quietAddresses[d];
    }

    // And the flooding device is still heard too: its last word arrives.
    ASSERT_TRUE (flooding.send (oscInt ("/quorvel/State0", -7), port));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return flooder.values["/quorvel/State0"] == -7; }, 30000));

    receiver.disconnect();
}

INSTANTIATE_TEST_SUITE_P (Floods, OSCDatagramReceiverFlood,
                          ::testing::Values (FloodCase { "meters, three names", { "/quorvel/SpeechDetected", "/quorvel/ClippingDetected", "/quorvel/HardwareGain" } },
                                             FloodCase { "one name", { "/quorvel/HardwareGain" } }),
                          [] (const auto& param) { return param.index == 0 ? std::string ("Meters") : std::string ("OneName"); });
#endif
