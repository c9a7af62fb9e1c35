/*
 * Holds the ordered list of device links and checks each edit of it before making it: a refused
 * edit returns its code with the list unchanged, an accepted one then tells the listeners its row.
 * Address lookups and duplicate checks compare one canonical form, so they agree with each other.
 * A link starting its heartbeat calls back into the fleet, which reads the other links' next ticks
 * and picks a moment between them.
 */
#include "link/DeviceFleet.h"

#include "common/Ipv4Address.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The address part of a typed address (a prefix length dropped), canonical; empty when invalid.
    juce::String addressOf (const juce::String& typed)
    {
        // An empty text gives no tokens; StringArray then returns an empty string for parts[0], so
        // this needs no check of its own.
        juce::StringArray parts;
        parts.addTokens (typed, "/", "");
        return Ipv4Address::canonical (parts[0].trim());
    }
} // namespace

// Uses append rather than add, so the first device skips the checks and no listener is called.
DeviceFleet::DeviceFleet()
{
    receiver.setTrafficRecorder (&traffic);
    append (makeUniqueName(), DefaultStates::DEFAULT_QUORVEL_IP);
}

DeviceFleet::~DeviceFleet()
{
    // The links go before the socket and the recorder they share.
    links.clear();
}

int DeviceFleet::indexOf (const DeviceLink* link) const
{
    for (size_t i = 0; i < links.size(); ++i)
        if (links[i].get() == link)
            return (int) i;

    return -1;
}

int DeviceFleet::indexOfAddress (const juce::String& address, int exceptIndex) const
{
    const auto wanted = addressOf (address);

    if (wanted.isEmpty())
        return -1;

    for (size_t i = 0; i < links.size(); ++i)
        if ((int) i != exceptIndex && addressOf (links[i]->getAddress()) == wanted)
            return (int) i;

    return -1;
}

int DeviceFleet::indexOfName (const juce::String& name, int exceptIndex) const
{
    // Told apart without case, so that no two devices differ only in it.
    for (size_t i = 0; i < links.size(); ++i)
        if ((int) i != exceptIndex && links[i]->getName().equalsIgnoreCase (name))
            return (int) i;

    return -1;
}

bool DeviceFleet::isValidName (const juce::String& name)
{
    return name.isNotEmpty() && name.length() <= maxNameLength
           && name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
}

std::vector<std::pair<juce::String, juce::String>> DeviceFleet::listAddressesAndNames() const
{
    std::vector<std::pair<juce::String, juce::String>> devices;

    for (const auto& link : links)
        devices.emplace_back (Ipv4Address::canonical (link->getAddress().upToFirstOccurrenceOf ("/", false, false).trim()),
                              link->getName());

    return devices;
}

// Takes the lowest free number: with "quorvel-1" and "quorvel-3" listed, it gives "quorvel-2".
juce::String DeviceFleet::makeUniqueName() const
{
    for (int number = 1;; ++number)
    {
        const auto name = "quorvel-" + juce::String (number);

        if (indexOfName (name) < 0)
            return name;
    }
}

// Neither checks nor notifies; that is left to the caller. The callback may keep a reference to
// the link because the unique_ptr holds it in place when the vector grows.
DeviceLink& DeviceFleet::append (const juce::String& name, const juce::String& address)
{
    links.push_back (std::make_unique<DeviceLink> (receiver, traffic));
    auto& link = *links.back();
    link.setName (name);
    link.setAddress (address);
    link.oscInterface.guiComponents.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP, address, nullptr);
    link.firstTickDelay = [this, &link] { return firstTickDelayFor (link); };
    return link;
}

ErrorCode DeviceFleet::add (const juce::String& name, const juce::String& address)
{
    if (size() >= maxDevices)
        return DEVICE_LIST_FULL;

    // A name of spaces alone isn't made up: it trims to nothing and is refused as invalid.
    const auto newName = name.isEmpty() ? makeUniqueName() : name.trim();

    if (! isValidName (newName))
        return DEVICE_NAME_INVALID;

    if (indexOfName (newName) >= 0)
        return DEVICE_NAME_TAKEN;

    if (const auto code = Ipv4Address::check (address, false); code != SUCCESS)
        return code;

    if (indexOfAddress (address) >= 0)
        return DEVICE_ADDRESS_TAKEN;

    append (newName, address.trim());
    const auto index = size() - 1;
    listeners.call ([index] (Listener& l) { l.fleetDeviceAdded (index); });
    return SUCCESS;
}

ErrorCode DeviceFleet::remove (int index)
{
    if (! juce::isPositiveAndBelow (index, size()))
        return INTERNAL_ERROR_22;

    if (size() == 1)
        return DEVICE_LIST_NEEDS_ONE;

    // Told before the disconnect and the erase, while the row still leads to a living link.
    listeners.call ([index] (Listener& l) { l.fleetDeviceRemoving (index); });

    auto& link = getLink (index);

    if (link.isOpen())
        link.disconnect();

    links.erase (links.begin() + index);
    listeners.call ([index] (Listener& l) { l.fleetDeviceRemoved (index); });
    return SUCCESS;
}

ErrorCode DeviceFleet::rename (int index, const juce::String& newName)
{
    if (! juce::isPositiveAndBelow (index, size()))
        return INTERNAL_ERROR_22;

    const auto name = newName.trim();

    if (! isValidName (name))
        return DEVICE_NAME_INVALID;

    // Skipping its own row lets a device change just the case of its name.
    if (indexOfName (name, index) >= 0)
        return DEVICE_NAME_TAKEN;

    getLink (index).setName (name);
    listeners.call ([index] (Listener& l) { l.fleetDeviceChanged (index); });
    return SUCCESS;
}

ErrorCode DeviceFleet::setAddress (int index, const juce::String& newAddress)
{
    if (! juce::isPositiveAndBelow (index, size()))
        return INTERNAL_ERROR_22;

    if (indexOfAddress (newAddress, index) >= 0)
        return DEVICE_ADDRESS_TAKEN;

    auto& link = getLink (index);

    // Compares the text, so adding "/24" to the same address is still stored and announced.
    if (link.getAddress() == newAddress)
        return SUCCESS;

    link.setAddress (newAddress);
    listeners.call ([index] (Listener& l) { l.fleetDeviceChanged (index); });
    return SUCCESS;
}

ErrorCode DeviceFleet::connect (int index)
{
    if (! juce::isPositiveAndBelow (index, size()))
        return INTERNAL_ERROR_22;

    auto& link = getLink (index);
    return link.connect (link.getAddress(), devicePort, computerIp, computerPort);
}

std::vector<ErrorCode> DeviceFleet::connectAll()
{
    std::vector<ErrorCode> codes;

    // One code per row, so positions match the list; an open device counts as SUCCESS and a
    // failure doesn't stop the rest.
    for (int i = 0; i < size(); ++i)
        codes.push_back (getLink (i).isOpen() ? SUCCESS : connect (i));

    return codes;
}

ErrorCode DeviceFleet::disconnect (int index)
{
    if (! juce::isPositiveAndBelow (index, size()))
        return INTERNAL_ERROR_22;

    return getLink (index).disconnect();
}

int DeviceFleet::firstTickDelayFor (const DeviceLink& link) const
{
    std::vector<double> others;

    // Stopped heartbeats are left out, as their next tick time is reset to zero.
    for (const auto& other : links)
        if (other.get() != &link && other->isHeartbeatRunning())
            others.push_back (other->getNextTickAt());

    return chooseFirstTickDelay (juce::Time::getMillisecondCounterHiRes(), others, DeviceLink::heartbeatPeriodMs);
}

// With now 1000, period 1200 and ticks at 1300 and 1600, the phases are 300 and 600. The gap round
// the end is 900 wide from 600, its middle is 1050, and the delay is 2250.
int DeviceFleet::chooseFirstTickDelay (double now, const std::vector<double>& otherNextTicks, int periodMs)
{
    if (otherNextTicks.empty())
        return periodMs;

    const auto period = (double) periodMs;
    std::vector<double> phases;

    for (const auto tick : otherNextTicks)
    {
        // fmod keeps the sign, so a tick overdue by 100 gives -100, which becomes phase 1100 of
        // 1200.
        auto phase = std::fmod (tick - now, period);
        phases.push_back (phase < 0.0 ? phase + period : phase);
    }

    std::sort (phases.begin(), phases.end());

    // The widest gap, going round: from the last phase to the first one a period on.
    auto gapStart = phases.back();
    auto widest = phases.front() + period - phases.back();

    for (size_t i = 1; i < phases.size(); ++i)
    {
        if (phases[i] - phases[i - 1] > widest)
        {
            widest = phases[i] - phases[i - 1];
            gapStart = phases[i - 1];
        }
    }

    // The middle can pass the period's end: phases 500 and 1000 give 1350, which wraps to 150.
    const auto phase = std::fmod (gapStart + widest / 2.0, period);
    return periodMs + (int) std::lround (phase);
}
