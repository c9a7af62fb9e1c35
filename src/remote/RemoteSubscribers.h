#pragma once

#include <juce_osc/juce_osc.h>

#include <deque>
#include <map>
#include <optional>
#include <vector>

// The clients that asked to hear what the devices do. A subscription lasts a
// lease unless renewed, and there are at most a few of them. Meters reach each
// client at most a few times a second per address, the newest value winning;
// everything else goes at once. The full dump a new subscriber gets waits here
// as a list of what to send, read at the moment it is sent, so a dump never
// sends a value older than a change pushed meanwhile. Message thread only.
class RemoteSubscribers
{
public:
    struct Client
    {
        juce::String address;
        int port = 0;

        bool operator== (const Client& other) const { return port == other.port && address == other.address; }
        bool operator< (const Client& other) const { return address < other.address || (address == other.address && port < other.port); }
    };

    RemoteSubscribers() = default;

    static constexpr int maxSubscribers = 16;
    static constexpr double leaseMs = 30000.0;
    static constexpr double meterIntervalMs = 100.0; // at most 10 a second per address

    enum class Outcome
    {
        added,
        renewed,
        full
    };

    Outcome subscribe (const Client& client, double nowMs);
    bool unsubscribe (const Client& client);
    bool isSubscribed (const Client& client) const;

    // Ends the subscriptions whose lease ran out; returns how many.
    int expire (double nowMs);

    int size() const noexcept { return (int) subscribers.size(); }
    std::vector<Client> getClients() const;

    // A dump item: which device (an opaque key the owner understands) and which name.
    struct DumpItem
    {
        int device = 0;
        juce::String name;
    };

    void queueDump (const Client& client, std::vector<DumpItem> items);
    bool isDumping (const Client& client) const;

    // Takes up to count items of the client's dump.
    std::vector<DumpItem> takeDump (const Client& client, int count);

    // A meter value for a client: true when it may go now (and is counted as
    // sent); otherwise it waits as the newest for its address.
    bool offerMeter (const Client& client, const juce::OSCMessage& message, double nowMs);

    // The meter values whose wait is over, for every client.
    std::vector<std::pair<Client, juce::OSCMessage>> takeDueMeters (double nowMs);

    juce::uint64 metersSuperseded = 0; // meter values replaced by a newer one before they went

private:
    struct Meter
    {
        double lastSentAt = -1.0e12;
        std::optional<juce::OSCMessage> waiting;
    };

    struct Subscriber
    {
        double expiresAt = 0.0;
        std::deque<DumpItem> dump;
        std::map<juce::String, Meter> meters;
    };

    std::map<Client, Subscriber> subscribers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteSubscribers)
};
