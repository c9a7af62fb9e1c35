#include "state/OSCDatagramReceiver.h"

#include "state/OSCDatagramDecoder.h"
#include "traffic/TrafficRecorder.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <sys/socket.h>
#endif

namespace
{
    // Asks the system for a larger receive buffer, so that a device's full state
    // answer, sent as one burst, is not dropped; returns what was granted.
    int enlargeReceiveBuffer (juce::DatagramSocket& socket, int bytes)
    {
       #if JUCE_WINDOWS
        const auto handle = (SOCKET) socket.getRawSocketHandle();
        setsockopt (handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&bytes), (int) sizeof (bytes));
        int granted = 0;
        int length = (int) sizeof (granted);
        getsockopt (handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*> (&granted), &length);
       #else
        const auto handle = socket.getRawSocketHandle();
        setsockopt (handle, SOL_SOCKET, SO_RCVBUF, &bytes, (socklen_t) sizeof (bytes));
        int granted = 0;
        auto length = (socklen_t) sizeof (granted);
        getsockopt (handle, SOL_SOCKET, SO_RCVBUF, &granted, &length);
       #endif
        return granted;
    }
} // namespace

OSCDatagramReceiver::OSCDatagramReceiver()
    : juce::Thread ("OSC receiver")
{
}

OSCDatagramReceiver::~OSCDatagramReceiver()
{
    disconnect();
}

void OSCDatagramReceiver::setListener (Listener* newListener)
{
    listener = newListener;
}

void OSCDatagramReceiver::setTrafficRecorder (TrafficRecorder* recorderToUse)
{
    recorder = recorderToUse;
}

void OSCDatagramReceiver::setAcceptedSender (const juce::String& ipAddress)
{
    std::lock_guard<std::mutex> guard (lock);
    acceptedSender = ipAddress;
}

bool OSCDatagramReceiver::connect (int port)
{
    disconnect();

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);

    // JUCE marks every socket reusable; a reusable bind to a port that is in use
    // would "succeed" while the device's messages went elsewhere.
    newSocket->setEnablePortReuse (false);

    if (! newSocket->bindToPort (port))
        return false;

    receiveBufferSize = enlargeReceiveBuffer (*newSocket, requestedReceiveBufferBytes);
    socket = std::move (newSocket);
    startThread();
    return true;
}

bool OSCDatagramReceiver::disconnect()
{
    if (socket != nullptr)
    {
        signalThreadShouldExit();
        socket->shutdown();

        if (! stopThread (10000))
            return false;

        socket.reset();
    }

    cancelPendingUpdate();
    stopTimer();

    std::lock_guard<std::mutex> guard (lock);
    waiting.clear();
    waitingByAddress.clear();
    return true;
}

bool OSCDatagramReceiver::isConnected() const
{
    return socket != nullptr;
}

int OSCDatagramReceiver::getReceiveBufferSize() const
{
    return receiveBufferSize;
}

OSCDatagramReceiver::Statistics OSCDatagramReceiver::getStatistics() const
{
    std::lock_guard<std::mutex> guard (lock);
    return statistics;
}

void OSCDatagramReceiver::countUnknownNameDropped()
{
    std::lock_guard<std::mutex> guard (lock);
    ++statistics.unknownNamesDropped;
}

void OSCDatagramReceiver::run()
{
    // Large enough for any UDP datagram.
    juce::HeapBlock<char> buffer (65536);
    juce::String sender;
    int senderPort = 0;

    while (! threadShouldExit())
    {
        const auto ready = socket->waitUntilReady (true, 100);

        if (ready < 0)
        {
            wait (10);
            continue;
        }

        // Read everything that is waiting before asking the socket again.
        for (int i = 0; ready > 0 && i < 1024 && ! threadShouldExit(); ++i)
        {
            const auto bytes = socket->read (buffer.getData(), 65536, false, sender, senderPort);

            if (bytes <= 0)
                break;

            take (buffer.getData(), (size_t) bytes, sender, senderPort);
        }
    }
}

void OSCDatagramReceiver::take (const void* data, size_t size, const juce::String& senderAddress, int senderPort)
{
    // Rows are only made while someone watches; otherwise the counters are all.
    const auto watched = recorder != nullptr && recorder->isRecording();
    const auto dropped = [&] (TrafficEvent::DropReason reason)
    {
        if (watched)
            recorder->record (TrafficEvent::forDroppedDatagram (reason, senderAddress, senderPort, data, size));
    };

    juce::String accepted;

    {
        std::lock_guard<std::mutex> guard (lock);
        ++statistics.datagrams;
        accepted = acceptedSender;

        if (accepted.isEmpty() || senderAddress != accepted)
            ++statistics.foreign;
    }

    if (accepted.isEmpty() || senderAddress != accepted)
    {
        dropped (TrafficEvent::DropReason::foreignSender);
        return;
    }

    auto decoded = OSCDatagramDecoder::decode (data, size);

    if (decoded.kind != OSCDatagramDecoder::Kind::message)
    {
        {
            std::lock_guard<std::mutex> guard (lock);

            if (decoded.kind == OSCDatagramDecoder::Kind::bundle)
                ++statistics.bundles;
            else if (decoded.kind == OSCDatagramDecoder::Kind::unsupported)
                ++statistics.unsupported;
            else
                ++statistics.malformed;
        }

        if (decoded.kind == OSCDatagramDecoder::Kind::bundle)
            dropped (TrafficEvent::DropReason::bundle);
        else if (decoded.kind == OSCDatagramDecoder::Kind::unsupported)
            dropped (TrafficEvent::DropReason::unsupportedType);
        else
            dropped (TrafficEvent::DropReason::malformed);

        return;
    }

    std::optional<TrafficEvent> event;
    bool wakeMessageThread = false;

    if (watched)
        event = TrafficEvent::forMessage (TrafficEvent::Direction::fromDevice, senderAddress, senderPort, *decoded.message);

    {
        std::lock_guard<std::mutex> guard (lock);
        ++statistics.accepted;

        const auto existing = waitingByAddress.find (decoded.address);

        if (existing != waitingByAddress.end())
        {
            // Newest value last, so the order of the latest values is kept.
            existing->second->message = std::move (*decoded.message);
            waiting.splice (waiting.end(), waiting, existing->second);
            ++statistics.superseded;
        }
        else if (waiting.size() >= maxWaitingAddresses)
        {
            ++statistics.overflow;

            if (event.has_value())
            {
                event->direction = TrafficEvent::Direction::dropped;
                event->reason = TrafficEvent::DropReason::queueFull;
            }
        }
        else
        {
            waiting.push_back ({ decoded.address, std::move (*decoded.message) });
            waitingByAddress.emplace (decoded.address, std::prev (waiting.end()));

            wakeMessageThread = waiting.size() == 1;
        }

        // Recorded before the message thread can see the message, so an answer
        // the program sends to it never lands ahead of it.
        if (event.has_value())
            recorder->record (std::move (*event));
    }

    // Woken while this thread still held the lock, the message thread would
    // run at once, find the lock taken and sleep until this thread got the
    // processor back: profiled at over a millisecond per delivery under load.
    if (wakeMessageThread)
        triggerAsyncUpdate();
}

void OSCDatagramReceiver::handleAsyncUpdate()
{
    std::list<Waiting> batch;
    bool moreWaiting = false;

    {
        std::lock_guard<std::mutex> guard (lock);
        auto end = waiting.begin();

        for (int i = 0; i < maxDeliveriesPerCallback && end != waiting.end(); ++i)
            waitingByAddress.erase ((end++)->address);

        batch.splice (batch.end(), waiting, waiting.begin(), end);
        statistics.delivered += batch.size();
        moreWaiting = ! waiting.empty();
    }

    for (auto& item : batch)
        if (listener != nullptr)
            listener->datagramMessageReceived (item.address, item.message);

    // The rest comes in the next round, after a pause counted from the end of
    // this one. Posted again at once, it would keep the message loop in its
    // queue (JUCE on Linux runs every posted message before it looks at the
    // display again), and the window would neither paint nor take input during
    // a flood. While the backlog lasts, arrivals do not post (see take), so
    // the timer alone paces it.
    if (moreWaiting)
        startTimer (backlogPauseMs);
}

void OSCDatagramReceiver::timerCallback()
{
    stopTimer();
    handleAsyncUpdate();
}
