#pragma once

#include "common/ErrorCode.h"
#include "link/DeviceLink.h"
#include "link/OSCDatagramReceiver.h"
#include "traffic/TrafficRecorder.h"

#include <memory>
#include <vector>

// The devices the program talks to: one link per device, in a list whose row
// numbers stay until a row is removed, and the one receive socket on the
// computer port that serves them all. Names are unique and safe as an OSC
// address part; a valid address is in the list once; at most 64 devices, and
// never fewer than one. The heartbeats of the devices are spread over the
// period, so that they do not all ask at the same moment. Message thread only.
class DeviceFleet
{
public:
    static constexpr int maxDevices = 64;
    static constexpr int maxNameLength = 64;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void fleetDeviceAdded (int /*index*/) {}
        virtual void fleetDeviceRemoving (int /*index*/) {} // still in the list
        virtual void fleetDeviceRemoved (int /*index*/) {}  // the rows after it have moved up
        virtual void fleetDeviceChanged (int /*index*/) {}  // its name or address
    };

    // One device, with the first default name and the device's default address.
    DeviceFleet();
    ~DeviceFleet();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    int size() const noexcept { return (int) links.size(); }
    DeviceLink& getLink (int index) { return *links[(size_t) index]; }
    const DeviceLink& getLink (int index) const { return *links[(size_t) index]; }

    // The row of a link, or -1.
    int indexOf (const DeviceLink* link) const;

    // The row whose address is this one (compared as addresses, a prefix length
    // ignored), or -1; an invalid address is nobody's.
    int indexOfAddress (const juce::String& address, int exceptIndex = -1) const;
    int indexOfName (const juce::String& name, int exceptIndex = -1) const;

    // Appends a device. An empty name is made up ("quorvel-2"). Refused: a 65th
    // device, an invalid or taken name, an invalid or taken address.
    ErrorCode add (const juce::String& name, const juce::String& address);

    // Disconnects the device and takes it out of the list; the last one stays.
    ErrorCode remove (int index);

    ErrorCode rename (int index, const juce::String& newName);

    // The device's address as the user typed it: kept also when it is not a
    // valid address yet (the connect reports that); refused when another device
    // has it.
    ErrorCode setAddress (int index, const juce::String& newAddress);

    // Connects one device with its address and the shared computer address and
    // ports; every device that is not open already; one device, or every open one.
    ErrorCode connect (int index);
    std::vector<ErrorCode> connectAll();
    ErrorCode disconnect (int index);

    // Each device as (its address without a prefix length, canonical; its name), in list order.
    std::vector<std::pair<juce::String, juce::String>> listAddressesAndNames() const;

    // A name that no device has yet: "quorvel-1", "quorvel-2", ...
    juce::String makeUniqueName() const;

    // Letters, digits, "-" and "_", at least one, at most maxNameLength.
    static bool isValidName (const juce::String& name);

    // When the first tick of a link that starts now should come: a period from
    // now when no other link ticks, otherwise a period plus the middle of the
    // widest gap between the other links' ticks (their next ticks given).
    static int chooseFirstTickDelay (double now, const std::vector<double>& otherNextTicks, int periodMs);

    // Where the devices answer: this computer's address and port, and the devices' port.
    juce::String computerIp;
    int devicePort = 9003;
    int computerPort = 9005;

    // What went over the links and what was refused; the one receive socket.
    TrafficRecorder traffic;
    OSCDatagramReceiver receiver;

private:
    DeviceLink& append (const juce::String& name, const juce::String& address);
    int firstTickDelayFor (const DeviceLink& link) const;

    std::vector<std::unique_ptr<DeviceLink>> links;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceFleet)
};
