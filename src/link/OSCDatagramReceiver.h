#pragma once

#include "common/DatagramReading.h"
#include "common/OSCDatagramDecoder.h"
#include "traffic/TrafficEvent.h"

#include <juce_osc/juce_osc.h>

class TrafficRecorder;

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

// Reads OSC datagrams (DatagramBatchReader says which thread reads) and hands
// the messages to the message thread. One socket serves every device: each
// datagram's source address picks the route (the device's link) it goes to,
// and a datagram from any other address is dropped as foreign.
//
// Messages waiting for the message thread are kept per sender and, within a
// sender, per address (a newer value replaces an older one of the same
// address), each sender with its own limit. So one device's value never
// overwrites another's, a flooding device fills only its own room, and the
// latest value of each address always arrives. The message thread takes from
// the senders in turn, so a flood from one device cannot keep another device's
// answer waiting behind it. Below all this the senders share the system's
// receive buffer, so reading must outrun any one sender: datagrams are read
// and taken in batches, and a message that a newer one of the same sender and
// address replaces within the batch is not even decoded.
class OSCDatagramReceiver : private DatagramBatchReader::Target,
                            private juce::AsyncUpdater,
                            private juce::Timer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        // Called on the message thread with the address exactly as it was sent.
        virtual void datagramMessageReceived (const juce::String& address, const juce::OSCMessage& message) = 0;
    };

    struct Statistics
    {
        juce::uint64 datagrams = 0;  // read from the socket
        juce::uint64 foreign = 0;    // dropped: not from a routed sender
        juce::uint64 malformed = 0;  // dropped: not valid OSC
        juce::uint64 bundles = 0;    // dropped: bundles are not used
        juce::uint64 unsupported = 0; // dropped: a type outside OSC 1.0
        juce::uint64 accepted = 0;   // messages taken in
        juce::uint64 superseded = 0; // replaced by a newer value before delivery
        juce::uint64 overflow = 0;   // dropped: too many different addresses waiting
        juce::uint64 delivered = 0;  // handed to the listener
        juce::uint64 unknownNamesDropped = 0; // delivered, but the device state tree had no room for the name
    };

    OSCDatagramReceiver();
    ~OSCDatagramReceiver() override;

    // Where each datagram is described while someone watches the traffic; set
    // before the first connect and never changed while reading.
    void setTrafficRecorder (TrafficRecorder* recorderToUse);

    // The datagrams from this dotted IPv4 address go to the listener from now
    // on. One listener has one address: routing it again moves it. False (and
    // nothing changes) when another listener has the address already.
    bool addRoute (const juce::String& senderAddress, Listener* listener);

    // The listener gets nothing more; what waited for it is discarded.
    void removeRoute (Listener* listener);

    // Discards what waits for the listener, keeping its route.
    void discardWaiting (Listener* listener);

    // Binds exclusively to the port on all local addresses and starts reading.
    // Fails when the port is in use.
    bool connect (int port);

    // Stops reading and closes the socket; waiting messages are discarded.
    bool disconnect();

    // For several users of the one socket: the first to join binds it, the
    // last to leave closes it. Joining a socket bound to another port fails.
    // Leaving fails (and the user stays) when the socket could not be closed.
    bool join (const void* user, int port);
    bool leave (const void* user);

    bool isConnected() const;
    int getPort() const;
    int getReceiveBufferSize() const;

    // All senders together, or one sender's room (zeros for an unknown one).
    Statistics getStatistics() const;
    Statistics getStatistics (const juce::String& senderAddress) const;

    // Counts a delivered message whose name the device state tree did not take.
    void countUnknownNameDropped (const juce::String& senderAddress);

    static constexpr int requestedReceiveBufferBytes = 4 * 1024 * 1024;
    static constexpr size_t maxWaitingAddresses = 4096; // per sender
    static constexpr int maxDeliveriesPerCallback = 512;
    static constexpr int backlogPauseMs = 1; // between batches, while more is waiting

private:
    struct Waiting
    {
        juce::String address;
        juce::OSCMessage message;
    };

    // One sender's waiting messages and counts.
    struct Room
    {
        juce::String sender;
        std::optional<juce::uint32> senderIpv4; // none: a text no sender is named by
        Listener* listener = nullptr;
        juce::uint64 id = 0;
        std::list<Waiting> waiting;
        std::unordered_map<juce::String, std::list<Waiting>::iterator> waitingByAddress;
        Statistics statistics;
    };

    bool takeDatagramBatch (const ReceivedDatagram* datagrams, size_t count) override;
    void deliverDatagramsNow() override;
    void requestDatagramDelivery() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void discardWaitingLocked (Room& room);
    void mapRoomLocked (Room& room);
    void unmapRoomLocked (Room& room);
    Room* findRoomLocked (Listener* listener);

    TrafficRecorder* recorder = nullptr;
    std::unique_ptr<juce::DatagramSocket> socket;
    int boundPort = -1;
    int receiveBufferSize = 0;
    std::set<const void*> users;

    mutable std::mutex lock;
    std::vector<std::unique_ptr<Room>> rooms;
    std::unordered_map<juce::String, Room*> roomsBySender;
    std::unordered_map<juce::uint32, Room*> roomsByIpv4;
    size_t nextRoom = 0;        // the room served first in the next batch
    size_t totalWaiting = 0;
    juce::uint64 nextRoomId = 1;
    Statistics statistics;

    // Whichever thread reads holds the reader's lock while it takes a batch,
    // so these are kept between batches without a lock of their own.
    struct Taking
    {
        juce::uint64 roomId = 0; // 0: no route
        bool replacedInBatch = false;
        OSCDatagramDecoder::Result decoded;
        std::optional<TrafficEvent> event; // while someone watches
    };

    std::vector<Taking> taking;

    DatagramBatchReader reader { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCDatagramReceiver)
};
