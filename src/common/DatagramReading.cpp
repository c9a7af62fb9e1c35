#include "common/DatagramReading.h"

#include <vector>

#if JUCE_LINUX || JUCE_ANDROID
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

#if QC_RECVMMSG
void readDatagramBatchesUntilExit (juce::Thread& thread, juce::DatagramSocket& socket, const TakeDatagramBatch& takeBatch)
{
    // A descriptor of our own: JUCE closes its own one while stopping, and a
    // number closed under a read could be handed to another file meanwhile.
    const auto fd = ::dup (socket.getRawSocketHandle());

    if (fd < 0)
        return;

    constexpr size_t slotBytes = 65536; // any UDP datagram
    juce::HeapBlock<char> buffers (maxDatagramBatch * slotBytes);
    std::vector<mmsghdr> headers (maxDatagramBatch);
    std::vector<iovec> vectors (maxDatagramBatch);
    std::vector<sockaddr_in> senders (maxDatagramBatch);
    std::vector<ReceivedDatagram> batch;
    batch.reserve (maxDatagramBatch);

    while (! thread.threadShouldExit())
    {
        for (size_t i = 0; i < maxDatagramBatch; ++i)
        {
            vectors[i] = { buffers.getData() + i * slotBytes, slotBytes };
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = &senders[i];
            headers[i].msg_hdr.msg_namelen = sizeof (sockaddr_in);
        }

        const auto received = ::recvmmsg (fd, headers.data(), (unsigned int) maxDatagramBatch, MSG_DONTWAIT, nullptr);

        if (received > 0)
        {
            batch.clear();

            for (int i = 0; i < received; ++i)
            {
                const auto& header = headers[(size_t) i];

                if (header.msg_hdr.msg_namelen < sizeof (sockaddr_in) || senders[(size_t) i].sin_family != AF_INET)
                    continue;

                batch.push_back ({ buffers.getData() + (size_t) i * slotBytes, (size_t) header.msg_len,
                                   (juce::uint32) ntohl (senders[(size_t) i].sin_addr.s_addr),
                                   (int) ntohs (senders[(size_t) i].sin_port) });
            }

            if (! batch.empty())
                takeBatch (batch.data(), batch.size());

            continue;
        }

        if (received < 0 && errno == EINTR)
            continue;

        if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        {
            thread.wait (10);
            continue;
        }

        // Empty (or shut down, which the exit flag then tells).
        pollfd waiting { fd, POLLIN, 0 };

        if (::poll (&waiting, 1, 100) < 0 && errno != EINTR)
            thread.wait (10);
        else if ((waiting.revents & (POLLHUP | POLLNVAL)) != 0 && ! thread.threadShouldExit())
            thread.wait (10);
    }

    ::close (fd);
}
#else
void readDatagramBatchesUntilExit (juce::Thread& thread, juce::DatagramSocket& socket, const TakeDatagramBatch& takeBatch)
{
    // One datagram at a time, in batches of what is waiting.
    std::vector<juce::HeapBlock<char>> buffers (maxDatagramBatch);

    for (auto& buffer : buffers)
        buffer.malloc (65536);

    std::vector<ReceivedDatagram> batch;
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

        while (ready > 0 && ! thread.threadShouldExit())
        {
            batch.clear();

            while (batch.size() < maxDatagramBatch)
            {
                auto* buffer = buffers[batch.size()].getData();
                const auto bytes = socket.read (buffer, 65536, false, sender, senderPort);

                if (bytes <= 0)
                    break;

                juce::uint32 address = 0;

                if (ipv4FromText (sender, address))
                    batch.push_back ({ buffer, (size_t) bytes, address, senderPort });
            }

            if (! batch.empty())
                takeBatch (batch.data(), batch.size());

            if (batch.size() < maxDatagramBatch)
                break;
        }
    }
}
#endif
