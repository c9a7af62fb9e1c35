/*
 * Carries out the window's commands on fleet rows and decides where a failure is told. Edits of
 * the list return the first error and stop there, while connecting, disconnecting and presets go
 * through all rows and write failures to the notes. The device shown in the main window is
 * connected and disconnected through that window's own callback.
 */
#include "devices/FleetActions.h"

#include "common/Ipv4Address.h"

FleetActions::FleetActions (DeviceFleet& fleetToChange, DeviceNotes& notesToWrite, const MainWindowActions& mainWindowToAsk)
    : fleet (fleetToChange),
      notes (notesToWrite),
      mainWindow (mainWindowToAsk)
{
}

ErrorCode FleetActions::add()
{
    return fleet.add ({}, proposeAddress());
}

juce::String FleetActions::proposeAddress() const
{
    auto base = Ipv4Address::canonical (fleet.getLink (fleet.size() - 1).getAddress().upToFirstOccurrenceOf ("/", false, false).trim());

    if (base.isEmpty())
        base = DefaultStates::DEFAULT_QUORVEL_IP;

    const auto prefix = base.upToLastOccurrenceOf (".", true, false);
    const auto last = base.fromLastOccurrenceOf (".", false, false).getIntValue();

    for (int step = 1; step < 255; ++step)
    {
        // Counts up from the last device's address and wraps within 1 to 254: after 20 comes 21,
        // after 254 comes (254 - 1 + 1) % 254 + 1 = 1. The 254 steps try each host number once.
        const auto candidate = prefix + juce::String ((last - 1 + step) % 254 + 1);

        if (fleet.indexOfAddress (candidate) < 0)
            return candidate;
    }

    return base; // the /24 is full: the list refuses it, with its reason
}

ErrorCode FleetActions::remove (const juce::Array<int>& rows)
{
    // Goes from the highest row down, since removing row 1 first would turn row 3 into row 2. Rows
    // removed before a failure stay removed.
    for (int i = rows.size(); --i >= 0;)
        if (const auto code = fleet.remove (rows[i]); code != SUCCESS)
            return code;

    return SUCCESS;
}

ErrorCode FleetActions::rename (int row, const juce::String& name)
{
    return fleet.rename (row, name);
}

ErrorCode FleetActions::setAddress (int row, const juce::String& address)
{
    if (const auto code = Ipv4Address::check (address, true); code != SUCCESS)
        return code;

    return fleet.setAddress (row, address);
}

// The shown device connects as the main window's button does, and shows its errors there.
bool FleetActions::connectsThroughMainWindow (int row) const
{
    return mainWindow.shownIndex != nullptr && row == mainWindow.shownIndex() && mainWindow.toggleShownConnection != nullptr;
}

void FleetActions::connectRow (int row)
{
    auto& link = fleet.getLink (row);

    // Needed for more than speed: the main window's callback is a toggle and would disconnect an
    // open device.
    if (link.isOpen())
        return;

    if (connectsThroughMainWindow (row))
    {
        mainWindow.toggleShownConnection();
        return;
    }

    if (mainWindow.useConnectionSettings != nullptr)
        mainWindow.useConnectionSettings();

    // The old note is dropped before the attempt, so that an error noted below survives.
    notes.forget (link);

    if (const auto code = fleet.connect (row); code != SUCCESS)
        notes.noteError (link, code);
}

void FleetActions::disconnectRow (int row)
{
    auto& link = fleet.getLink (row);

    if (! link.isOpen())
        return;

    if (connectsThroughMainWindow (row))
    {
        mainWindow.toggleShownConnection();
        return;
    }

    if (const auto code = fleet.disconnect (row); code != SUCCESS)
        notes.noteError (link, code);
}

void FleetActions::connect (const juce::Array<int>& rows)
{
    for (auto row : rows)
        connectRow (row);
}

void FleetActions::disconnect (const juce::Array<int>& rows)
{
    for (auto row : rows)
        disconnectRow (row);
}

void FleetActions::connectAll()
{
    for (int row = 0; row < fleet.size(); ++row)
        connectRow (row);
}

bool FleetActions::offerAddress (const DeviceLink& link, const juce::String& newAddress)
{
    const auto address = newAddress.upToFirstOccurrenceOf ("/", false, false).trim();

    if (fleet.indexOf (&link) < 0 || ! Ipv4Address::isValid (address))
        return false;

    notes.offerAddress (link, address);
    return true;
}

ErrorCode FleetActions::takeOfferedAddresses (const juce::Array<int>& rows)
{
    for (auto row : rows)
    {
        const auto offered = notes.getOfferedAddress (row);

        // Rows without an offer are passed over, so a mixed selection works.
        if (offered.isEmpty())
            continue;

        if (const auto code = fleet.setAddress (row, offered); code != SUCCESS)
            return code;

        // Only a successful change clears the offer; a refused one can be tried again.
        notes.forget (fleet.getLink (row));
    }

    return SUCCESS;
}

bool FleetActions::applyPreset (const juce::ValueTree& preset, const juce::Array<int>& rows)
{
    const auto name = preset.getType().toString();
    auto anyApplied = false;

    for (auto row : rows)
    {
        auto& link = fleet.getLink (row);
        // Applied before the flag is updated, so an earlier success does not skip later rows.
        const auto outcome = DevicePresets::apply (preset, link);
        anyApplied = anyApplied || outcome == DevicePresets::Outcome::applied;
        notes.notePreset (link, name, outcome);
    }

    return anyApplied;
}
