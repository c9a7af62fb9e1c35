/*
 * Reads OSC datagrams on a background thread and hands the accepted messages to the listener on
 * the message thread. takeDatagram checks the allow list, the rate and the encoding, then queues
 * the message; handleAsyncUpdate empties the queue in batches. The mutex guards the queue and the
 * statistics, which both threads use. The allow list, limiter and socket have no lock: open sets
 * them before the thread starts, and close stops the thread before releasing the socket.
 */
#include "remote/RemoteReceiver.h"

#include "common/DatagramReading.h"
#include "common/ExclusivePort.h"
#include "common/OSCDatagramDecoder.h"
#include "remote/RemoteWire.h"
#include "traffic/TrafficRecorder.h"

// The limiter exists from the start because takeDatagram uses it without a null check.
RemoteReceiver::RemoteReceiver (Listener& listenerToUse, TrafficRecorder* recorderToUse)
    : juce::Thread ("Remote control"),
      listener (listenerToUse),
      recorder (recorderToUse),
      limiter (std::make_unique<RemoteRateLimiter>())
{
}

RemoteReceiver::~RemoteReceiver()
{
    // The thread must stop while the members it uses still exist.
    close();
}

bool RemoteReceiver::open (const juce::String& localAddress, int port, const juce::StringArray& allowedClients,
                           double messagesPerSecondPerClient)
{
    close();

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);

    // The socket becomes a member only once bound, so after a failure the receiver is closed and
    // send returns false.
    if (! ExclusivePort::bind (*newSocket, port, localAddress))
        return false;

    allowed.clear();

    for (const auto& client : allowedClients)
        allowed.insert (client);

    // A new limiter also forgets what each client had used up before.
    limiter = std::make_unique<RemoteRateLimiter> (messagesPerSecondPerClient);
    socket = std::move (newSocket);
    boundPort = socket->getBoundPort();
    startThread();
    return true;
}

void RemoteReceiver::close()
{
    if (socket != nullptr)
    {
        stopReadingDatagrams (*this, *socket);
        socket.reset();
        boundPort = -1;
    }

    // Cancelled after the thread has stopped, since a running reader could trigger another update.
    cancelPendingUpdate();
    std::lock_guard<std::mutex> guard (lock);
    waiting.clear();
}

void RemoteReceiver::run()
{
    readDatagramsUntilExit (*this, *socket, [this] (const char* data, size_t size, const juce::String& sender, int port)
                            { takeDatagram (data, size, sender, port, juce::Time::getMillisecondCounterHiRes()); });
}

bool RemoteReceiver::takeDatagram (const void* data, size_t size, const juce::String& senderAddress, int senderPort,
                                   double nowMs)
{
    const auto watched = recorder != nullptr && recorder->isRecording();
    // Counts and records one dropped datagram; the member pointer picks the counter. Recording
    // happens outside the lock, so it does not hold up the other thread.
    const auto dropped = [&] (TrafficEvent::DropReason reason, juce::uint64 Statistics::*counter)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            ++statistics.datagrams;
            ++(statistics.*counter);
        }

        if (watched)
            recorder->record (TrafficEvent::forDroppedDatagram (reason, senderAddress, senderPort, data, size));

        return false;
    };

    // Nothing is read from a client that is not allowed, and it hears nothing.
    if (! allowed.empty() && allowed.count (senderAddress) == 0)
        return dropped (TrafficEvent::DropReason::notAllowed, &Statistics::notAllowed);

    // Comes after the allow list, so refused senders take up no bucket, and before decoding, so a
    // flood costs little.
    if (! limiter->allow (senderAddress, nowMs))
        return dropped (TrafficEvent::DropReason::rateLimited, &Statistics::rateLimited);

    auto decoded = OSCDatagramDecoder::decode (data, size);

    // The three kinds share one counter; only the recorder learns which it was.
    if (decoded.kind != OSCDatagramDecoder::Kind::message)
        return dropped (decoded.kind == OSCDatagramDecoder::Kind::bundle ? TrafficEvent::DropReason::bundle
                        : decoded.kind == OSCDatagramDecoder::Kind::unsupported ? TrafficEvent::DropReason::unsupportedType
                                                                                : TrafficEvent::DropReason::malformed,
                        &Statistics::malformed);

    {
        std::lock_guard<std::mutex> guard (lock);

        // A full queue drops the newest message and keeps those already waiting.
        if (waiting.size() >= maxWaiting)
        {
            ++statistics.datagrams;
            ++statistics.queueFull;
        }
        else
        {
            ++statistics.datagrams;
            waiting.push_back ({ senderAddress, senderPort, decoded.address, std::move (*decoded.message) });
            // An optional still has a value after its content is moved out; the reset marks the
            // message as queued for the test below.
            decoded.message.reset();
        }
    }

    if (decoded.message.has_value())
    {
        if (watched)
            recorder->record (TrafficEvent::forDroppedDatagram (TrafficEvent::DropReason::queueFull, senderAddress, senderPort, data, size));

        return false;
    }

    // Several triggers may merge into one callback, which is why handleAsyncUpdate takes many
    // messages at a time.
    triggerAsyncUpdate();
    return true;
}

void RemoteReceiver::handleAsyncUpdate()
{
    // A bounded batch per call, so the window is looked at between batches.
    constexpr int maxPerCall = 256;
    std::deque<Waiting> batch;

    {
        std::lock_guard<std::mutex> guard (lock);

        while (! waiting.empty() && (int) batch.size() < maxPerCall)
        {
            batch.push_back (std::move (waiting.front()));
            waiting.pop_front();
        }

        statistics.delivered += batch.size();

        // With 600 waiting, the calls take 256, 256 and 88; without this trigger the rest would
        // wait for the next datagram.
        if (! waiting.empty())
            triggerAsyncUpdate();
    }

    const auto watched = recorder != nullptr && recorder->isRecording();

    for (const auto& w : batch)
    {
        if (watched)
            recorder->record (TrafficEvent::forMessage (TrafficEvent::Direction::remoteIn, w.sender, w.port, w.message));

        // Called without the lock, because the listener may reply through send, which takes the
        // same mutex.
        listener.remoteMessageReceived (w.sender, w.port, w.address, w.message);
    }
}

bool RemoteReceiver::send (const juce::String& address, int port, const juce::OSCMessage& message)
{
    if (socket == nullptr)
        return false;

    const auto data = RemoteWire::encode (message);
    const auto written = socket->write (address, port, data.getData(), (int) data.getSize());
    // An error or a short write counts as failed.
    const auto ok = written == (int) data.getSize();

    {
        std::lock_guard<std::mutex> guard (lock);
        ++(ok ? statistics.sent : statistics.sendFailed);
    }

    if (ok && recorder != nullptr && recorder->isRecording())
        recorder->record (TrafficEvent::forMessage (TrafficEvent::Direction::remoteOut, address, port, message));

    return ok;
}

RemoteReceiver::Statistics RemoteReceiver::getStatistics() const
{
    std::lock_guard<std::mutex> guard (lock);
    return statistics;
}
