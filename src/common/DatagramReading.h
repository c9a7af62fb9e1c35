#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The read loop of a receiver thread: waits for the socket at most 100 ms at a
// time (so the thread sees its exit flag), then reads everything waiting, up to
// 1,024 datagrams, before asking the socket again. Each datagram goes to take.
template <typename Take>
void readDatagramsUntilExit (juce::Thread& thread, juce::DatagramSocket& socket, Take&& take)
{
    // Large enough for any UDP datagram.
    juce::HeapBlock<char> buffer (65536);
    juce::String sender;
    int senderPort = 0;

    while (! thread.threadShouldExit())
    {
        const auto ready = socket.waitUntilReady (true, 100);

        if (ready < 0)
        {
            thread.wait (10);
            continue;
        }

        for (int i = 0; ready > 0 && i < 1024 && ! thread.threadShouldExit(); ++i)
        {
            const auto bytes = socket.read (buffer.getData(), 65536, false, sender, senderPort);

            if (bytes <= 0)
                break;

            take (buffer.getData(), (size_t) bytes, sender, senderPort);
        }
    }
}

// One datagram of a batch, its sender as a number (IPv4, host order).
struct ReceivedDatagram
{
    const char* data = nullptr;
    size_t size = 0;
    juce::uint32 senderIpv4 = 0;
    int senderPort = 0;
};

// Reads a socket that every device shares. All senders share the system's
// receive buffer too, and whatever arrives while it is full is lost, whoever
// sent it: so one device sending as fast as loopback carries would take the
// others' answers with it unless reading is faster than sending. Hence
// datagrams come in batches (on Linux one system call per batch), the sender
// as a number rather than text, and the socket is read until empty before it
// is waited for again.
//
// Where the message thread can wait for the socket itself (Linux), it reads
// while the traffic is light: a device's report then reaches the program
// after one thread wake instead of two, which is most of an echo's time. A
// thread of the reader's own takes over when one turn of the message thread
// finds a flood waiting, or when the message thread leaves the socket unread
// for a while; it hands the socket back once the traffic has been light for a
// moment. Only one of the two reads at any time, so the order is kept.
class DatagramBatchReader : private juce::Thread,
                            private juce::AsyncUpdater
{
public:
    struct Target
    {
        virtual ~Target() = default;
        // On whichever thread read the batch; true when a delivery is due.
        virtual bool takeDatagramBatch (const ReceivedDatagram* datagrams, size_t count) = 0;
        // A due delivery, on the message thread that read the batch.
        virtual void deliverDatagramsNow() = 0;
        // A due delivery, asked for by the reader's own thread.
        virtual void requestDatagramDelivery() = 0;
    };

    // watchMs: how often the thread looks whether the message thread has left
    // the socket unread; it takes over after two such looks.
    explicit DatagramBatchReader (Target& targetToUse, int watchMs = defaultWatchMs);
    ~DatagramBatchReader() override;

    // Starts reading a bound socket; called on the message thread. The socket
    // must outlive the reading (stop first).
    void start (juce::DatagramSocket& socketToRead);

    // Stops reading and wakes the thread from its wait. False when the thread
    // did not end within the time; it may still be reading the socket then.
    bool stop (int timeoutMs = 10000);

    // Whether the message thread is the one reading at the moment.
    bool isMessageThreadReading() const;

    static constexpr int batchesBeforeHandOver = 8;   // in one turn of the message thread
    static constexpr int defaultWatchMs = 50;
    static constexpr int quietMsBeforeHandBack = 250; // with no full batch read

private:
    enum class Mode
    {
        thread,
        messageThread,
        handingBack // the thread has stopped; the message thread has not begun
    };

    struct Registration
    {
        bool active = false;
    };

    void run() override;
    void handleAsyncUpdate() override;
    void readOnMessageThread();
    void registerOnMessageThread();
    void unregisterOnMessageThread();
    void takeOverFromMessageThread();
    bool waitUntilReadable (int timeoutMs);
    bool isReadableNow();
    // Reads one batch into `batch`: the number of datagrams read, 0 when the
    // socket is empty, -1 on an error (errno tells on POSIX systems).
    int readBatch();

    Target& target;
    const int watchMs;
    juce::DatagramSocket* socket = nullptr;
    int descriptor = -1; // our own duplicate, where the system has one
    bool messageThreadCanRead = false;
    std::atomic<Mode> mode { Mode::thread };
    std::mutex readingLock; // held by whichever reads, around each batch
    std::atomic<juce::uint64> messageThreadTurns { 0 };
    juce::WaitableEvent threadWake;
    std::shared_ptr<Registration> registration; // message thread only

    struct Buffers;
    std::unique_ptr<Buffers> buffers;
    std::vector<ReceivedDatagram> batch;

    JUCE_DECLARE_NON_COPYABLE (DatagramBatchReader)
};

constexpr size_t maxDatagramBatch = 64;

// Dotted IPv4 text and the number, both ways. Only the canonical form ("10.0.0.1",
// as the system names a sender) reads: anything else never matches a sender.
juce::String ipv4ToText (juce::uint32 address);
bool ipv4FromText (const juce::String& text, juce::uint32& address);

// Stops a thread in readDatagramsUntilExit:
// tells it to exit and shuts the socket down, which wakes it from its wait at
// once. False when the thread did not end within the time; it may still be
// reading the socket then.
bool stopReadingDatagrams (juce::Thread& thread, juce::DatagramSocket& socket, int timeoutMs = 10000);
