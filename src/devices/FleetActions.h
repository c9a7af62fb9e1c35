#pragma once

#include "devices/DeviceNotes.h"
#include "devices/MainWindowActions.h"
#include "link/DeviceFleet.h"

#include <juce_data_structures/juce_data_structures.h>

// What the Devices window does to the devices of the list, on the rows it is
// given. It shows nothing: a refusal of the list comes back as its code, and
// what a device meets goes into the device's note.
class FleetActions
{
public:
    FleetActions (DeviceFleet& fleet, DeviceNotes& notes, const MainWindowActions& mainWindow);

    // A new row at proposeAddress(), with a name made up.
    ErrorCode add();

    // The next free address after the last row's, in the same /24; the
    // device's default address when the last row has none.
    juce::String proposeAddress() const;

    // From the bottom up, so the rows still to go keep their numbers; stops at
    // the first refusal (the last device stays).
    ErrorCode remove (const juce::Array<int>& rows);

    ErrorCode rename (int row, const juce::String& name);

    // The address as typed, checked first.
    ErrorCode setAddress (int row, const juce::String& address);

    // Rows already open or closed are left as they are. The shown device goes
    // through the main window's button, which shows its errors; the others
    // note theirs.
    void connect (const juce::Array<int>& rows);
    void disconnect (const juce::Array<int>& rows);
    void connectAll();

    // "Set As Static IP" reached the device: its row offers to take the
    // address. False for a device no longer listed or an invalid address.
    bool offerAddress (const DeviceLink& link, const juce::String& newAddress);

    // Each row's offered address becomes its address; stops at the first refusal.
    ErrorCode takeOfferedAddresses (const juce::Array<int>& rows);

    // Applies the preset to each row, which notes whether it was applied and
    // why not; true when at least one device took it.
    bool applyPreset (const juce::ValueTree& preset, const juce::Array<int>& rows);

private:
    bool connectsThroughMainWindow (int row) const;
    void connectRow (int row);
    void disconnectRow (int row);

    DeviceFleet& fleet;
    DeviceNotes& notes;
    const MainWindowActions& mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FleetActions)
};
