// The read loops of the receivers (the device link's and the remote
// control's) and their stop, on a loopback socket.

#include "TestHelpers.h"
#include "common/DatagramReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#if JUCE_LINUX
 #include <sys/socket.h>
#endif

namespace
{
    struct Reader : juce::Thread
    {
        struct Taken
        {
            juce::String text, sender;
            int port = 0;
        };

        explicit Reader (juce::DatagramSocket& socketToRead)
            : juce::Thread ("Test reader"),
              socket (socketToRead)
        {
        }

        ~Reader() override { stopThread (10000); }

        void run() override
        {
            readDatagramsUntilExit (*this, socket, [this] (const char* data, size_t size, const juce::String& sender, int port)
                                    {
                                        std::lock_guard<std::mutex> guard (lock);
                                        taken.push_back ({ juce::String::fromUTF8 (data, (int) size), sender, port });
                                    });
        }

        std::vector<Taken> takenSoFar()
        {
            std::lock_guard<std::mutex> guard (lock);
            return taken;
        }

        juce::DatagramSocket& socket;
        std::mutex lock;
        std::vector<Taken> taken;
    };
} // namespace

TEST (DatagramReading, EachDatagramGoesToTakeWholeWithItsSenderUntilTheThreadIsStopped)
{
    juce::DatagramSocket socket (false), client (false);
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    ASSERT_TRUE (client.bindToPort (0, "127.0.0.1"));

    Reader reader (socket);
    reader.startThread();

    // The last one near the largest datagram loopback carries.
    const juce::StringArray sent { "one", "", "three", juce::String::repeatedString ("x", 60000) };

    for (const auto& text : sent)
    {
        const auto bytes = (int) text.getNumBytesAsUTF8();
        ASSERT_EQ (client.write ("127.0.0.1", socket.getBoundPort(), text.toRawUTF8(), bytes), bytes);
    }

    // An empty datagram reads as nothing: the loop asks the socket again and goes on.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return reader.takenSoFar().size() == (size_t) sent.size() - 1; }));
    const auto taken = reader.takenSoFar();
    const juce::StringArray expected { "one", "three", sent[3] };

    for (int i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (taken[(size_t) i].text, expected[i]);
        EXPECT_EQ (taken[(size_t) i].sender, "127.0.0.1");
        EXPECT_EQ (taken[(size_t) i].port, client.getBoundPort());
    }

    // Stopped while it waits on a quiet socket.
    EXPECT_TRUE (stopReadingDatagrams (reader, socket));
    EXPECT_FALSE (reader.isThreadRunning());
}

namespace
{
    // Takes numbered datagrams ("17") and notes which thread took each.
    struct NumberTarget : DatagramBatchReader::Target
    {
        struct Taken
        {
            int number = 0;
            bool onMessageThread = false;
        };

        bool takeDatagramBatch (const ReceivedDatagram* datagrams, size_t count) override
        {
            const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            std::lock_guard<std::mutex> guard (lock);

            for (size_t i = 0; i < count; ++i)
                taken.push_back ({ juce::String::fromUTF8 (datagrams[i].data, (int) datagrams[i].size).getIntValue(), onMessageThread });

            return true;
        }

        void deliverDatagramsNow() override { ++deliveredNow; }
        void requestDatagramDelivery() override { ++requested; }

        std::vector<Taken> takenSoFar()
        {
            std::lock_guard<std::mutex> guard (lock);
            return taken;
        }

        std::mutex lock;
        std::vector<Taken> taken;
        std::atomic<int> deliveredNow { 0 }, requested { 0 };
    };

    template <int watchMs>
    struct BatchReadingWatched : ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
            ASSERT_TRUE (client.bindToPort (0, "127.0.0.1"));
        }

        void TearDown() override { EXPECT_TRUE (reader.stop()); }

        bool send (int number)
        {
            const auto text = juce::String (number);
            return client.write ("127.0.0.1", socket.getBoundPort(), text.toRawUTF8(), (int) text.getNumBytesAsUTF8()) > 0;
        }

        juce::DatagramSocket socket { false }, client { false };
        NumberTarget target;
        DatagramBatchReader reader { target, watchMs };
    };

    using BatchReading = BatchReadingWatched<DatagramBatchReader::defaultWatchMs>;

    // A load on the machine may keep this thread from its turns for a while,
    // and the reader's thread would rightly take over then: these cases look
    // at the message thread's own reading, so its watch is put far away.
    using BatchReadingWithoutWatch = BatchReadingWatched<60000>;
} // namespace

// The message thread may be busy for long: the datagrams must not wait for it.
TEST_F (BatchReading, WhileTheMessageThreadDoesNotTurnTheThreadReadsAndAsksForTheDelivery)
{
    reader.start (socket);

    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE (send (i));

    // Not pumped: this (the message) thread only sleeps.
    for (int waited = 0; waited < 10000 && target.takenSoFar().size() < 5; waited += 5)
        juce::Thread::sleep (5);

    const auto taken = target.takenSoFar();
    ASSERT_EQ (taken.size(), 5u);

    for (size_t i = 0; i < taken.size(); ++i)
    {
        EXPECT_EQ (taken[i].number, (int) i + 1);
        EXPECT_FALSE (taken[i].onMessageThread);
    }

    EXPECT_GE (target.requested.load(), 1);
    EXPECT_EQ (target.deliveredNow.load(), 0);
}

#if JUCE_LINUX
// A report reaches the program after one thread wake: the message thread reads
// it and delivers in the same turn.
TEST_F (BatchReadingWithoutWatch, LightTrafficIsReadAndDeliveredByTheMessageThreadInOneTurn)
{
    reader.start (socket);
    EXPECT_TRUE (reader.isMessageThreadReading());

    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE (send (i));
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return target.takenSoFar().size() == (size_t) i; }));
        EXPECT_TRUE (target.takenSoFar().back().onMessageThread);
        EXPECT_EQ (target.deliveredNow.load(), i);
    }

    EXPECT_EQ (target.requested.load(), 0);
}

// A burst larger than one turn may take goes to the thread, nothing lost or
// out of order across the hand-overs, and the message thread reads again once
// the traffic is light.
TEST_F (BatchReadingWithoutWatch, ABurstGoesToTheThreadInOrderAndTheMessageThreadReadsAgainAfterIt)
{
    constexpr int burst = 700; // more than one turn takes
    int bytes = 4 * 1024 * 1024;
    setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_RCVBUF, &bytes, (socklen_t) sizeof (bytes));
    int granted = 0;
    auto length = (socklen_t) sizeof (granted);
    getsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_RCVBUF, &granted, &length);

    if (granted < burst * 2048)
        GTEST_SKIP() << "the system grants a receive buffer of only " << granted << " bytes";

    reader.start (socket);

    for (int i = 1; i <= burst; ++i)
        ASSERT_TRUE (send (i));

    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return target.takenSoFar().size() == (size_t) burst; }, 30000));
    auto taken = target.takenSoFar();

    for (int i = 0; i < burst; ++i)
        ASSERT_EQ (taken[(size_t) i].number, i + 1) << "lost or out of order";

    EXPECT_TRUE (std::any_of (taken.begin(), taken.end(), [] (const auto& t) { return ! t.onMessageThread; }))
        << "the thread never took over";

    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return reader.isMessageThreadReading(); }, 10000));
    ASSERT_TRUE (send (burst + 1));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return target.takenSoFar().size() == (size_t) burst + 1; }));
    EXPECT_TRUE (target.takenSoFar().back().onMessageThread);
    EXPECT_EQ (target.takenSoFar().back().number, burst + 1);
}
#endif
