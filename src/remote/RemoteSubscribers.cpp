/*
 * Holds a lease, a queue of dump items and the meter state for each client, keyed by address and
 * port together. offerMeter either lets a value go or holds it, and takeDueMeters later hands out
 * what was held, so the owner has to call it regularly. The same goes for expire: a lease that ran
 * out still counts until then. The times passed in must all come from one clock.
 */
#include "remote/RemoteSubscribers.h"

RemoteSubscribers::Outcome RemoteSubscribers::subscribe (const Client& client, double nowMs)
{
    auto found = subscribers.find (client);

    if (found != subscribers.end())
    {
        // Only the lease changes; a dump under way and waiting meters stay.
        found->second.expiresAt = nowMs + leaseMs;
        return Outcome::renewed;
    }

    // Tested after the renewal, so a full list still lets its own clients renew.
    if ((int) subscribers.size() >= maxSubscribers)
        return Outcome::full;

    subscribers[client].expiresAt = nowMs + leaseMs;
    return Outcome::added;
}

bool RemoteSubscribers::unsubscribe (const Client& client)
{
    return subscribers.erase (client) > 0;
}

bool RemoteSubscribers::isSubscribed (const Client& client) const
{
    return subscribers.count (client) > 0;
}

int RemoteSubscribers::expire (double nowMs)
{
    int ended = 0;

    for (auto it = subscribers.begin(); it != subscribers.end();)
    {
        if (it->second.expiresAt <= nowMs)
        {
            // erase returns the next entry, so this branch must not advance as well.
            it = subscribers.erase (it);
            ++ended;
        }
        else
        {
            ++it;
        }
    }

    return ended;
}

std::vector<RemoteSubscribers::Client> RemoteSubscribers::getClients() const
{
    std::vector<Client> clients;

    for (const auto& entry : subscribers)
        clients.push_back (entry.first);

    return clients;
}

void RemoteSubscribers::queueDump (const Client& client, std::vector<DumpItem> items)
{
    auto found = subscribers.find (client);

    if (found == subscribers.end())
        return;

    // A second dump lines up behind the first, and duplicates are kept.
    for (auto& item : items)
        found->second.dump.push_back (std::move (item));
}

bool RemoteSubscribers::isDumping (const Client& client) const
{
    const auto found = subscribers.find (client);
    return found != subscribers.end() && ! found->second.dump.empty();
}

std::vector<RemoteSubscribers::DumpItem> RemoteSubscribers::takeDump (const Client& client, int count)
{
    std::vector<DumpItem> items;
    auto found = subscribers.find (client);

    if (found == subscribers.end())
        return items;

    auto& dump = found->second.dump;

    while (! dump.empty() && (int) items.size() < count)
    {
        items.push_back (std::move (dump.front()));
        dump.pop_front();
    }

    return items;
}

bool RemoteSubscribers::offerMeter (const Client& client, const juce::OSCMessage& message, double nowMs)
{
    auto found = subscribers.find (client);

    if (found == subscribers.end())
        return false;

    auto& meter = found->second.meters[message.getAddressPattern().toString()];

    // While a value waits, a newer one takes its place even when the interval is over. With one
    // sent at 0 and one waiting since 40, an offer at 120 replaces the latter, so an old value
    // cannot follow a new one.
    if (nowMs - meter.lastSentAt >= meterIntervalMs && ! meter.waiting.has_value())
    {
        meter.lastSentAt = nowMs;
        return true;
    }

    if (meter.waiting.has_value())
        ++metersSuperseded;

    meter.waiting = message;
    return false;
}

std::vector<std::pair<RemoteSubscribers::Client, juce::OSCMessage>> RemoteSubscribers::takeDueMeters (double nowMs)
{
    std::vector<std::pair<Client, juce::OSCMessage>> due;

    for (auto& [client, subscriber] : subscribers)
    {
        for (auto& [address, meter] : subscriber.meters)
        {
            if (meter.waiting.has_value() && nowMs - meter.lastSentAt >= meterIntervalMs)
            {
                due.emplace_back (client, std::move (*meter.waiting));
                // Moving out leaves the optional filled, so it has to be emptied by hand.
                meter.waiting.reset();
                meter.lastSentAt = nowMs;
            }
        }
    }

    return due;
}
