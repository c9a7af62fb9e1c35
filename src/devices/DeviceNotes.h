#pragma once

#include "common/ErrorCode.h"
#include "devices/DevicePresets.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

class DeviceFleet;

// The note in each row of the Devices window: the result of the last preset,
// an error the device met, or an address on offer. A note belongs to its
// device, so it moves with the device's row.
class DeviceNotes
{
public:
    // The first line of an error's message, as the error window would show it.
    using ErrorText = std::function<juce::String (ErrorCode)>;

    DeviceNotes (const DeviceFleet& fleet, ErrorText errorText);

    void noteError (const DeviceLink& link, ErrorCode code);
    void notePreset (const DeviceLink& link, const juce::String& presetName, DevicePresets::Outcome outcome);
    void offerAddress (const DeviceLink& link, const juce::String& address);

    // An error the device met is over once it answers again; other notes stay.
    void errorIsOver (const DeviceLink& link);
    void forget (const DeviceLink& link);

    // A row's note and the address it offers; empty when there is nothing to tell.
    juce::String getText (int row) const;
    juce::String getOfferedAddress (int row) const;

private:
    struct Note
    {
        juce::String text;
        bool isError = false;
        juce::String offeredAddress;
    };

    const Note* find (int row) const;
    juce::String refusalText (DevicePresets::Outcome outcome) const;

    const DeviceFleet& fleet;
    ErrorText errorText;
    std::map<const DeviceLink*, Note> notes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceNotes)
};
