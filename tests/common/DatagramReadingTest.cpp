// The read loop of the receiver threads (the device link's and the remote
// control's) and its stop, on a loopback socket.

#include "TestHelpers.h"
#include "common/DatagramReading.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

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
