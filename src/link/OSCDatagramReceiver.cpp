#include "link/OSCDatagramReceiver.h"

#include "common/ExclusivePort.h"
#include "traffic/TrafficRecorder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

OSCDatagramReceiver::OSCDatagramReceiver() = default;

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

void OSCDatagramReceiver::mapRoomLocked (Room& room)
{
    juce::uint32 number = 0;
    room.senderIpv4.reset();

    if (ipv4FromText (room.sender, number))
    {
        room.senderIpv4 = number;
        roomsByIpv4[number] = &room;
    }

    roomsBySender.emplace (room.sender, &room);
}

void OSCDatagramReceiver::unmapRoomLocked (Room& room)
{
    if (room.senderIpv4.has_value())
        roomsByIpv4.erase (*room.senderIpv4);

    roomsBySender.erase (room.sender);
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
        unmapRoomLocked (*room);
        room->sender = senderAddress;
        room->statistics = {};
        room->id = nextRoomId++;
        mapRoomLocked (*room);
        return true;
    }

    auto room = std::make_unique<Room>();
    room->sender = senderAddress;
    room->listener = listener;
    room->id = nextRoomId++;
    mapRoomLocked (*room);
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
        unmapRoomLocked (*rooms[i]);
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
    reader.start (*socket);
    return true;
}

bool OSCDatagramReceiver::disconnect()
{
    if (socket != nullptr)
    {
        if (! reader.stop())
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

void OSCDatagramReceiver::deliverDatagramsNow()
{
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void OSCDatagramReceiver::requestDatagramDelivery()
{
    // Woken while the reading thread still held the lock, the message thread
    // would run at once, find the lock taken and sleep until the reading
    // thread got the processor back: profiled at over a millisecond per
    // delivery under load. So this comes after the batch is taken.
    triggerAsyncUpdate();
}

namespace
{
    // The address of an OSC message: the bytes before its first zero (empty
    // when there is none). Only compared, never trusted as valid.
    std::string_view rawAddress (const ReceivedDatagram& datagram)
    {
        const auto* end = static_cast<const char*> (std::memchr (datagram.data, 0, datagram.size));
        return end != nullptr ? std::string_view (datagram.data, (size_t) (end - datagram.data)) : std::string_view();
    }
} // namespace

bool OSCDatagramReceiver::takeDatagramBatch (const ReceivedDatagram* datagrams, size_t count)
{
    // Rows are only made while someone watches; otherwise the counters are all.
    const auto watched = recorder != nullptr && recorder->isRecording();

    // Rows are described outside the lock, which the message thread waits for.
    const auto describeDropped = [&] (Taking& item, const ReceivedDatagram& datagram, TrafficEvent::DropReason reason)
    {
        if (watched)
            item.event = TrafficEvent::forDroppedDatagram (reason, ipv4ToText (datagram.senderIpv4), datagram.senderPort,
                                                           datagram.data, datagram.size);
    };

    const auto record = [&] (Taking& item)
    {
        if (item.event.has_value())
            recorder->record (std::move (*item.event));
    };

    taking.resize (juce::jmax (taking.size(), count));

    // Which room each datagram goes to.
    {
        std::lock_guard<std::mutex> guard (lock);
        statistics.datagrams += count;

        for (size_t i = 0; i < count; ++i)
        {
            const auto found = roomsByIpv4.find (datagrams[i].senderIpv4);
            taking[i].roomId = found != roomsByIpv4.end() ? found->second->id : 0;

            if (taking[i].roomId != 0)
                ++found->second->statistics.datagrams;
            else
                ++statistics.foreign;
        }
    }

    // Decoded newest first, outside the lock: a message that a newer valid one
    // of the same sender and address replaces in this batch is not decoded at
    // all. That keeps a flood's cost per datagram near the system's own, so
    // reading stays ahead of it. While someone watches, every message is shown.
    std::vector<std::pair<juce::uint32, std::string_view>> newer;
    newer.reserve (count);

    for (size_t i = count; i-- > 0;)
    {
        auto& item = taking[i];
        item.replacedInBatch = false;
        item.decoded = {};
        item.event.reset();

        if (item.roomId == 0)
        {
            describeDropped (item, datagrams[i], TrafficEvent::DropReason::foreignSender);
            continue;
        }

        const auto address = rawAddress (datagrams[i]);
        const auto key = std::make_pair (datagrams[i].senderIpv4, address);

        if (! watched && ! address.empty() && std::find (newer.begin(), newer.end(), key) != newer.end())
        {
            item.replacedInBatch = true;
            continue;
        }

        item.decoded = OSCDatagramDecoder::decode (datagrams[i].data, datagrams[i].size);

        using Kind = OSCDatagramDecoder::Kind;

        if (item.decoded.kind == Kind::message && watched)
            item.event = TrafficEvent::forMessage (TrafficEvent::Direction::fromDevice, ipv4ToText (datagrams[i].senderIpv4),
                                                   datagrams[i].senderPort, *item.decoded.message);
        else if (item.decoded.kind != Kind::message)
            describeDropped (item, datagrams[i], item.decoded.kind == Kind::bundle        ? TrafficEvent::DropReason::bundle
                                                 : item.decoded.kind == Kind::unsupported ? TrafficEvent::DropReason::unsupportedType
                                                                                          : TrafficEvent::DropReason::malformed);

        if (item.decoded.kind == OSCDatagramDecoder::Kind::message && ! address.empty())
            newer.push_back (key);
    }

    bool wakeMessageThread = false;

    {
        std::lock_guard<std::mutex> guard (lock);
        const auto wasEmpty = totalWaiting == 0;

        for (size_t i = 0; i < count; ++i)
        {
            auto& item = taking[i];
            const auto& datagram = datagrams[i];

            if (item.roomId == 0)
            {
                record (item);
                continue;
            }

            const auto found = roomsByIpv4.find (datagram.senderIpv4);

            // The route went (or moved) while the batch was decoded.
            if (found == roomsByIpv4.end() || found->second->id != item.roomId)
            {
                ++statistics.foreign;
                continue;
            }

            auto& room = *found->second;
            const auto tally = [&] (juce::uint64 Statistics::* field)
            {
                ++(statistics.*field);
                ++(room.statistics.*field);
            };

            if (item.replacedInBatch)
            {
                tally (&Statistics::accepted);
                tally (&Statistics::superseded);
                continue;
            }

            auto& decoded = item.decoded;

            if (decoded.kind != OSCDatagramDecoder::Kind::message)
            {
                if (decoded.kind == OSCDatagramDecoder::Kind::bundle)
                    tally (&Statistics::bundles);
                else if (decoded.kind == OSCDatagramDecoder::Kind::unsupported)
                    tally (&Statistics::unsupported);
                else
                    tally (&Statistics::malformed);

                record (item);
                continue;
            }

            tally (&Statistics::accepted);
            const auto existing = room.waitingByAddress.find (decoded.address);

            if (existing != room.waitingByAddress.end())
            {
                // Newest value last, so the order of the latest values is kept.
                existing->second->message = std::move (*decoded.message);
                room.waiting.splice (room.waiting.end(), room.waiting, existing->second);
                tally (&Statistics::superseded);
            }
            else if (room.waiting.size() >= maxWaitingAddresses)
            {
                tally (&Statistics::overflow);

                if (item.event.has_value())
                {
                    item.event->direction = TrafficEvent::Direction::dropped;
                    item.event->reason = TrafficEvent::DropReason::queueFull;
                }
            }
            else
            {
                room.waiting.push_back ({ decoded.address, std::move (*decoded.message) });
                room.waitingByAddress.emplace (decoded.address, std::prev (room.waiting.end()));
                ++totalWaiting;
            }

            // Recorded before the message thread can see the message, so an answer
            // the program sends to it never lands ahead of it.
            record (item);
        }

        wakeMessageThread = wasEmpty && totalWaiting > 0;
    }

    // While a backlog lasts, its timer paces the deliveries instead.
    return wakeMessageThread;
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
    // a flood. While the backlog lasts, arrivals do not post (see
    // takeDatagramBatch), so the timer alone paces it.
    if (moreWaiting)
        startTimer (backlogPauseMs);
}

void OSCDatagramReceiver::timerCallback()
{
    stopTimer();
    handleAsyncUpdate();
}
