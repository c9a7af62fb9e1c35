/*
 * Keeps at most one note for each device, keyed by the address of its link, and looks it up by row
 * through the fleet's current order. Each new note replaces the former one whole, including an
 * address on offer. The keys are plain pointers, so forget has to be called when a link goes, or a
 * later link at the same address would inherit its note.
 */
#include "devices/DeviceNotes.h"

#include "link/DeviceFleet.h"

DeviceNotes::DeviceNotes (const DeviceFleet& fleetToRead, ErrorText errorTextToUse)
    : fleet (fleetToRead),
      errorText (std::move (errorTextToUse))
{
}

void DeviceNotes::noteError (const DeviceLink& link, ErrorCode code)
{
    // The empty last field withdraws any address that was on offer.
    notes[&link] = { "Error: " + errorText (code), true, {} };
}

void DeviceNotes::notePreset (const DeviceLink& link, const juce::String& presetName, DevicePresets::Outcome outcome)
{
    const auto applied = outcome == DevicePresets::Outcome::applied;
    // A refusal is flagged as an error but begins with "Refused: ", so errorIsOver leaves it
    // standing.
    notes[&link] = { applied ? "Applied: " + presetName : "Refused: " + refusalText (outcome), ! applied, {} };
}

void DeviceNotes::offerAddress (const DeviceLink& link, const juce::String& address)
{
    notes[&link] = { "Static IP set to " + address + ": take it as the device's address?", false, address };
}

void DeviceNotes::errorIsOver (const DeviceLink& link)
{
    // Both tests are needed: the flag alone would also remove refused presets.
    if (const auto found = notes.find (&link); found != notes.end() && found->second.isError
                                                && found->second.text.startsWith ("Error: "))
        notes.erase (found);
}

void DeviceNotes::forget (const DeviceLink& link)
{
    notes.erase (&link);
}

const DeviceNotes::Note* DeviceNotes::find (int row) const
{
    // A row outside the list, such as -1 for no selection, has no note.
    if (! juce::isPositiveAndBelow (row, fleet.size()))
        return nullptr;

    const auto found = notes.find (&fleet.getLink (row));
    return found != notes.end() ? &found->second : nullptr;
}

juce::String DeviceNotes::getText (int row) const
{
    const auto* note = find (row);
    return note != nullptr ? note->text : juce::String();
}

juce::String DeviceNotes::getOfferedAddress (int row) const
{
    const auto* note = find (row);
    return note != nullptr ? note->offeredAddress : juce::String();
}

juce::String DeviceNotes::refusalText (DevicePresets::Outcome outcome) const
{
    switch (outcome)
    {
        case DevicePresets::Outcome::notConnected: return "Connection to quorvel required.";
        case DevicePresets::Outcome::tooOld: return errorText (PRESET_VERSION_UNSUPPORTED);
        case DevicePresets::Outcome::otherLevelMode: return errorText (PRESET_LEVEL_MODE_MISMATCH);
        case DevicePresets::Outcome::applied: break;
    }

    return {};
}
