#pragma once

#include "link/DeviceLink.h"

#include <juce_data_structures/juce_data_structures.h>

// A preset put on one device of the list, as the header puts it on the shown
// one: each value goes into the device's staged settings where it has that
// setting, otherwise into its device state tree, whose link sends it. Those
// writes are the user's, so the user-change rule holds for each of them.
namespace DevicePresets
{
    enum class Outcome
    {
        applied,
        notConnected,   // the link is not up
        tooOld,         // written before the level mode was recorded
        otherLevelMode  // made for the other of mic and line level
    };

    // Whether the preset may go to the device now, and why not.
    Outcome check (const juce::ValueTree& preset, const DeviceLink& link);

    // Applies the preset when check allows it; returns check's answer.
    Outcome apply (const juce::ValueTree& preset, DeviceLink& link);
} // namespace DevicePresets
