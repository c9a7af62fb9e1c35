#include "link/OSCDatagramReceiver.h"

#include "common/DatagramReading.h"
#include "common/ExclusivePort.h"
#include "common/OSCDatagramDecoder.h"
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

void OSCDatagramReceiver::setTrafficRecorder (TrafficRecorder* recorderToUse)
{
    recorder = recorderToUse;
}

OSCDatagramReceiver::Room* OSCDatagramReceiver::findRoomLocked (Listener* listener)
{
    for (auto& room : rooms)
        if (room->listener == listener)
            return room.get();

    return nullptr;
}

void OSCDatagramReceiver::discardWaitingLocked (Room& room)
{
    totalWaiting -= room.waiting.size();
    room.waiting.clear();
    room.waitingByAddress.clear();
}

bool OSCDatagramReceiver::addRoute (const juce::String& senderAddress, Listener* listener)
{
    std::lock_guard<std::mutex> guard (lock);

    const auto existing = roomsBySender.find (senderAddress);

    if (existing != roomsBySender.end())
        return existing->second->listener == listener;

    if (auto* room = findRoomLocked (listener))
    {
        // Moved to another address: what the old one sent is not this device's any more.
        discardWaitingLocked (*room);
        roomsBySender.erase (room->sender);
        room->sender = senderAddress;
        room->statistics = {};
        room->id = nextRoomId++;
        roomsBySender.emplace (senderAddress, room);
        return true;
    }

    auto room = std::make_unique<Room>();
    room->sender = senderAddress;
    room->listener = listener;
    room->id = nextRoomId++;
    roomsBySender.emplace (senderAddress, room.get());
    rooms.push_back (std::move (room));
    return true;
}

void OSCDatagramReceiver::removeRoute (Listener* listener)
{
    std::lock_guard<std::mutex> guard (lock);

    for (size_t i = 0; i < rooms.size(); ++i)
    {
        if (rooms[i]->listener != listener)
            continue;

        discardWaitingLocked (*rooms[i]);
        roomsBySender.erase (rooms[i]->sender);
        rooms.erase (rooms.begin() + (std::ptrdiff_t) i);

        if (nextRoom >= rooms.size())
            nextRoom = 0;

        return;
    }
}

void OSCDatagramReceiver::discardWaiting (Listener* listener)
{
    std::lock_guard<std::mutex> guard (lock);

    if (auto* room = findRoomLocked (listener))
        discardWaitingLocked (*room);
}

bool OSCDatagramReceiver::connect (int port)
{
    disconnect();

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);

    if (! ExclusivePort::bind (*newSocket, port))
        return false;

    receiveBufferSize = enlargeReceiveBuffer (*newSocket, requestedReceiveBufferBytes);
    socket = std::move (newSocket);
    boundPort = port;
    startThread();
    return true;
}

bool OSCDatagramReceiver::disconnect()
{
    if (socket != nullptr)
    {
        if (! stopReadingDatagrams (*this, *socket))
            return false;

        socket.reset();
        boundPort = -1;
    }

    cancelPendingUpdate();
    stopTimer();

    std::lock_guard<std::mutex> guard (lock);

    for (auto& room : rooms)
        discardWaitingLocked (*room);

    return true;
}

bool OSCDatagramReceiver::join (const void* user, int port)
{
    if (socket != nullptr)
    {
        if (boundPort != port)
            return false;
    }
    else if (! connect (port))
    {
        return false;
    }

    users.insert (user);
    return true;
}

bool OSCDatagramReceiver::leave (const void* user)
{
    if (users.erase (user) == 0)
        return true;

    if (! users.empty())
        return true;

    if (disconnect())
        return true;

    users.insert (user);
    return false;
}

bool OSCDatagramReceiver::isConnected() const
{
    return socket != nullptr;
}

int OSCDatagramReceiver::getPort() const
{
    return boundPort;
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

OSCDatagramReceiver::Statistics OSCDatagramReceiver::getStatistics (const juce::String& senderAddress) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto found = roomsBySender.find (senderAddress);
    return found != roomsBySender.end() ? found->second->statistics : Statistics {};
}

void OSCDatagramReceiver::countUnknownNameDropped (const juce::String& senderAddress)
{
    std::lock_guard<std::mutex> guard (lock);
    ++statistics.unknownNamesDropped;

    const auto found = roomsBySender.find (senderAddress);

    if (found != roomsBySender.end())
        ++found->second->statistics.unknownNamesDropped;
}

void OSCDatagramReceiver::run()
{
    readDatagramsUntilExit (*this, *socket, [this] (const char* data, size_t size, const juce::String& sender, int port)
                            { take (data, size, sender, port); });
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

    bool routed = false;

    {
        std::lock_guard<std::mutex> guard (lock);
        ++statistics.datagrams;
        const auto found = roomsBySender.find (senderAddress);
        routed = found != roomsBySender.end();

        if (routed)
            ++found->second->statistics.datagrams;
        else
            ++statistics.foreign;
    }

    if (! routed)
    {
        dropped (TrafficEvent::DropReason::foreignSender);
        return;
    }

    auto decoded = OSCDatagramDecoder::decode (data, size);

    if (decoded.kind != OSCDatagramDecoder::Kind::message)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            const auto found = roomsBySender.find (senderAddress);

            auto count = [&] (juce::uint64 Statistics::* field)
            {
                ++(statistics.*field);

                if (found != roomsBySender.end())
                    ++(found->second->statistics.*field);
            };

            if (decoded.kind == OSCDatagramDecoder::Kind::bundle)
                count (&Statistics::bundles);
            else if (decoded.kind == OSCDatagramDecoder::Kind::unsupported)
                count (&Statistics::unsupported);
            else
                count (&Statistics::malformed);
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
        const auto found = roomsBySender.find (senderAddress);

        // The route went while the datagram was decoded.
        if (found == roomsBySender.end())
        {
            ++statistics.foreign;
            return;
        }

        auto& room = *found->second;
        ++statistics.accepted;
        ++room.statistics.accepted;

        const auto existing = room.waitingByAddress.find (decoded.address);

        if (existing != room.waitingByAddress.end())
        {
            // Newest value last, so the order of the latest values is kept.
            existing->second->message = std::move (*decoded.message);
            room.waiting.splice (room.waiting.end(), room.waiting, existing->second);
            ++statistics.superseded;
            ++room.statistics.superseded;
        }
        else if (room.waiting.size() >= maxWaitingAddresses)
        {
            ++statistics.overflow;
            ++room.statistics.overflow;

            if (event.has_value())
            {
                event->direction = TrafficEvent::Direction::dropped;
                event->reason = TrafficEvent::DropReason::queueFull;
            }
        }
        else
        {
            room.waiting.push_back ({ decoded.address, std::move (*decoded.message) });
            room.waitingByAddress.emplace (decoded.address, std::prev (room.waiting.end()));

            wakeMessageThread = ++totalWaiting == 1;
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
    struct Delivery
    {
        juce::uint64 roomId;
        Listener* listener;
        Waiting item;
    };

    std::vector<Delivery> batch;
    bool moreWaiting = false;

    {
        std::lock_guard<std::mutex> guard (lock);
        batch.reserve ((size_t) juce::jmin ((size_t) maxDeliveriesPerCallback, totalWaiting));

        // One message from each sender in turn, starting with a different sender
        // each batch, so that every device's answer gets through a flood.
        const auto numRooms = rooms.size();

        while (totalWaiting > 0 && batch.size() < (size_t) maxDeliveriesPerCallback)
        {
            for (size_t k = 0; k < numRooms && batch.size() < (size_t) maxDeliveriesPerCallback; ++k)
            {
                auto& room = *rooms[(nextRoom + k) % numRooms];

                if (room.waiting.empty())
                    continue;

                room.waitingByAddress.erase (room.waiting.front().address);
                batch.push_back ({ room.id, room.listener, std::move (room.waiting.front()) });
                room.waiting.pop_front();
                --totalWaiting;
                ++room.statistics.delivered;
            }
        }

        if (numRooms > 0)
            nextRoom = (nextRoom + 1) % numRooms;

        statistics.delivered += batch.size();
        moreWaiting = totalWaiting > 0;
    }

    for (auto& delivery : batch)
    {
        // A listener may take its route away while the batch is delivered.
        {
            std::lock_guard<std::mutex> guard (lock);
            const auto* room = findRoomLocked (delivery.listener);

            if (room == nullptr || room->id != delivery.roomId)
                continue;
        }

        delivery.listener->datagramMessageReceived (delivery.item.address, delivery.item.message);
    }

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
