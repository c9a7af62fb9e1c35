#include "common/DatagramReading.h"

#include <vector>

#if JUCE_LINUX
 #include <arpa/inet.h>
 #include <cerrno>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
 #define QC_RECVMMSG 1
#else
 #define QC_RECVMMSG 0
#endif

bool stopReadingDatagrams (juce::Thread& thread, juce::DatagramSocket& socket, int timeoutMs)
{
    thread.signalThreadShouldExit();
    socket.shutdown();
    return thread.stopThread (timeoutMs);
}

juce::String ipv4ToText (juce::uint32 address)
{
    return juce::String (address >> 24) + "." + juce::String ((address >> 16) & 0xff) + "."
           + juce::String ((address >> 8) & 0xff) + "." + juce::String (address & 0xff);
}

bool ipv4FromText (const juce::String& text, juce::uint32& address)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", "");

    if (parts.size() != 4)
        return false;

    juce::uint32 value = 0;

    for (const auto& part : parts)
    {
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

        value = (value << 8) | (juce::uint32) part.getIntValue();
    }

    if (ipv4ToText (value) != text)
        return false;

    address = value;
    return true;
}

struct DatagramBatchReader::Buffers
{
    static constexpr size_t slotBytes = 65536; // any UDP datagram
    juce::HeapBlock<char> data { maxDatagramBatch * slotBytes };
   #if QC_RECVMMSG
    std::vector<mmsghdr> headers = std::vector<mmsghdr> (maxDatagramBatch);
    std::vector<iovec> vectors = std::vector<iovec> (maxDatagramBatch);
    std::vector<sockaddr_in> senders = std::vector<sockaddr_in> (maxDatagramBatch);
   #else
    juce::String sender;
   #endif
};

DatagramBatchReader::DatagramBatchReader (Target& targetToUse, int watchMsToUse)
    : juce::Thread ("OSC receiver"),
      target (targetToUse),
      watchMs (watchMsToUse),
      buffers (std::make_unique<Buffers>())
{
    batch.reserve (maxDatagramBatch);
}

DatagramBatchReader::~DatagramBatchReader()
{
    stop();
}

void DatagramBatchReader::start (juce::DatagramSocket& socketToRead)
{
    stop();
    socket = &socketToRead;

   #if QC_RECVMMSG
    // A descriptor of our own: JUCE closes its own one while stopping, and a
    // number closed under a read could be handed to another file meanwhile.
    descriptor = ::dup (socket->getRawSocketHandle());
    messageThreadCanRead = descriptor >= 0 && juce::MessageManager::getInstanceWithoutCreating() != nullptr
                           && juce::MessageManager::getInstance()->isThisTheMessageThread();
   #else
    messageThreadCanRead = false;
   #endif

    mode = messageThreadCanRead ? Mode::messageThread : Mode::thread;

    if (messageThreadCanRead)
        registerOnMessageThread();

    startThread();
}

bool DatagramBatchReader::stop (int timeoutMs)
{
    if (socket == nullptr)
        return true;

    unregisterOnMessageThread();
    cancelPendingUpdate();
    signalThreadShouldExit();
    threadWake.signal();
    socket->shutdown(); // wakes the thread from its wait at once

    if (! stopThread (timeoutMs))
        return false;

   #if QC_RECVMMSG
    if (descriptor >= 0)
        ::close (descriptor);
   #endif

    descriptor = -1;
    socket = nullptr;
    mode = Mode::thread;
    return true;
}

bool DatagramBatchReader::isMessageThreadReading() const
{
    return mode.load() == Mode::messageThread;
}

int DatagramBatchReader::readBatch()
{
    batch.clear();

   #if QC_RECVMMSG
    auto& b = *buffers;

    for (size_t i = 0; i < maxDatagramBatch; ++i)
    {
        b.vectors[i] = { b.data.getData() + i * Buffers::slotBytes, Buffers::slotBytes };
        b.headers[i] = {};
        b.headers[i].msg_hdr.msg_iov = &b.vectors[i];
        b.headers[i].msg_hdr.msg_iovlen = 1;
        b.headers[i].msg_hdr.msg_name = &b.senders[i];
        b.headers[i].msg_hdr.msg_namelen = sizeof (sockaddr_in);
    }

    const auto received = ::recvmmsg (descriptor, b.headers.data(), (unsigned int) maxDatagramBatch, MSG_DONTWAIT, nullptr);

    if (received < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;

    for (int i = 0; i < received; ++i)
    {
        const auto& header = b.headers[(size_t) i];

        if (header.msg_hdr.msg_namelen < sizeof (sockaddr_in) || b.senders[(size_t) i].sin_family != AF_INET)
            continue;

        batch.push_back ({ b.data.getData() + (size_t) i * Buffers::slotBytes, (size_t) header.msg_len,
                           (juce::uint32) ntohl (b.senders[(size_t) i].sin_addr.s_addr),
                           (int) ntohs (b.senders[(size_t) i].sin_port) });
    }

    return received;
   #else
    int read = 0;

    while (read < (int) maxDatagramBatch)
    {
        auto* slot = buffers->data.getData() + (size_t) read * Buffers::slotBytes;
        int senderPort = 0;
        const auto bytes = socket->read (slot, (int) Buffers::slotBytes, false, buffers->sender, senderPort);

        if (bytes < 0)
            return read > 0 ? read : -1;

        if (bytes == 0)
            break; // nothing waiting (JUCE does not tell an empty datagram apart)

        ++read;
        juce::uint32 address = 0;

        if (ipv4FromText (buffers->sender, address))
            batch.push_back ({ slot, (size_t) bytes, address, senderPort });
    }

    return read;
   #endif
}

bool DatagramBatchReader::waitUntilReadable (int timeoutMs)
{
   #if QC_RECVMMSG
    pollfd waiting { descriptor, POLLIN, 0 };
    const auto result = ::poll (&waiting, 1, timeoutMs);

    if (result < 0 && errno != EINTR)
        return false;

    // Shut down: the exit flag tells the rest.
    return (waiting.revents & (POLLHUP | POLLNVAL)) == 0;
   #else
    return socket->waitUntilReady (true, timeoutMs) >= 0;
   #endif
}

bool DatagramBatchReader::isReadableNow()
{
   #if QC_RECVMMSG
    pollfd waiting { descriptor, POLLIN, 0 };
    return ::poll (&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
   #else
    return socket->waitUntilReady (true, 0) > 0;
   #endif
}

void DatagramBatchReader::run()
{
    auto lastFullBatchMs = juce::Time::getMillisecondCounter();
    bool unreadAtLastLook = false;
    juce::uint64 turnsAtLastLook = 0;

    bool watching = false;

    while (! threadShouldExit())
    {
        if (mode.load() != Mode::thread)
        {
            // The message thread reads. Take over only when the socket has
            // waited unread from one look to the next, with no turn between.
            watching = true;
            threadWake.wait (watchMs);

            if (threadShouldExit() || mode.load() == Mode::thread)
                continue;

            const auto turns = messageThreadTurns.load();
            auto unread = isReadableNow();

            if (unread && unreadAtLastLook && turns == turnsAtLastLook)
            {
                takeOverFromMessageThread();
                unread = false;
            }

            unreadAtLastLook = unread;
            turnsAtLastLook = turns;
            continue;
        }

        if (watching)
        {
            // Just handed over (a flood is on, whatever the first read finds)
            // or taken over.
            watching = false;
            unreadAtLastLook = false;
            lastFullBatchMs = juce::Time::getMillisecondCounter();
        }

        int read = 0;
        bool due = false;

        {
            std::lock_guard<std::mutex> guard (readingLock);

            if (mode.load() != Mode::thread)
                continue;

            read = readBatch();

            if (read > 0 && ! batch.empty())
                due = target.takeDatagramBatch (batch.data(), batch.size());
        }

        if (due)
            target.requestDatagramDelivery();

        if (read >= (int) maxDatagramBatch)
        {
            lastFullBatchMs = juce::Time::getMillisecondCounter();
            continue;
        }

       #if QC_RECVMMSG
        if (read < 0 && errno == EINTR)
            continue;
       #endif

        if (read < 0)
        {
            wait (10);
            continue;
        }

        // Empty, or a batch that was not full: nothing more was waiting, so
        // the next read waits. Light traffic for a while: the message thread
        // reads again.
        if (messageThreadCanRead && juce::Time::getMillisecondCounter() - lastFullBatchMs >= (juce::uint32) quietMsBeforeHandBack)
        {
            {
                std::lock_guard<std::mutex> guard (readingLock);
                mode = Mode::handingBack;
            }

            triggerAsyncUpdate();
            continue;
        }

        if (! waitUntilReadable (100) && ! threadShouldExit())
            wait (10);
    }
}

void DatagramBatchReader::takeOverFromMessageThread()
{
    std::lock_guard<std::mutex> guard (readingLock);
    mode = Mode::thread;
    // The message thread's call, if still registered, unregisters itself.
}

void DatagramBatchReader::handleAsyncUpdate()
{
    {
        std::lock_guard<std::mutex> guard (readingLock);

        if (mode.load() != Mode::handingBack)
            return; // taken over again meanwhile

        mode = Mode::messageThread;
    }

    registerOnMessageThread();
    readOnMessageThread(); // what came while the socket changed hands
}

void DatagramBatchReader::registerOnMessageThread()
{
   #if QC_RECVMMSG
    if (registration != nullptr && registration->active)
        return;

    // The run loop may still call a callback it collected before this one was
    // unregistered: the flag it holds tells it to do nothing then.
    registration = std::make_shared<Registration>();
    registration->active = true;
    juce::LinuxEventLoop::registerFdCallback (descriptor, [this, current = registration] (int)
                                              {
                                                  if (current->active)
                                                      readOnMessageThread();
                                              });
   #endif
}

void DatagramBatchReader::unregisterOnMessageThread()
{
   #if QC_RECVMMSG
    if (registration == nullptr || ! registration->active)
        return;

    registration->active = false;
    registration.reset();
    juce::LinuxEventLoop::unregisterFdCallback (descriptor);
   #endif
}

void DatagramBatchReader::readOnMessageThread()
{
    if (mode.load() != Mode::messageThread)
    {
        // The thread took over: the socket's readiness is no longer ours to act on.
        unregisterOnMessageThread();
        return;
    }

    bool due = false;
    bool handOver = false;

    {
        std::unique_lock<std::mutex> guard (readingLock, std::try_to_lock);

        if (! guard.owns_lock())
            return; // the thread is taking over at this moment

        if (mode.load() != Mode::messageThread)
        {
            guard.unlock();
            unregisterOnMessageThread();
            return;
        }

        ++messageThreadTurns;
        int batches = 0;

        for (; batches < batchesBeforeHandOver; ++batches)
        {
            const auto read = readBatch();

            if (read < 0)
            {
                handOver = true; // the thread knows how to wait out an error
                break;
            }

            if (read == 0)
                break;

            if (! batch.empty())
                due = target.takeDatagramBatch (batch.data(), batch.size()) || due;

            // Not full: the socket was empty; asking again would cost a call.
            if (read < (int) maxDatagramBatch)
                break;
        }

        // Still more waiting: a flood, which the thread reads from now on.
        if (batches == batchesBeforeHandOver)
            handOver = true;

        if (handOver)
            mode = Mode::thread;
    }

    if (handOver)
    {
        unregisterOnMessageThread();
        threadWake.signal();
    }

    if (due)
        target.deliverDatagramsNow();
}
