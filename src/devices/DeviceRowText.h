#pragma once

#include "link/DeviceLink.h"

#include <juce_core/juce_core.h>

// What a row of the list of devices says about its device, as short texts.
// Empty where nothing is known yet.
namespace DeviceRowText
{
    // "0.4 s", "12 s", "3 min", "2 h": how long ago, for a span in milliseconds.
    juce::String age (double milliseconds);

    // Since the device's last message, at the given time (ms counter).
    juce::String lastAnswer (const DeviceLink::Health& health, double now);

    // "23 ms".
    juce::String roundTrip (const DeviceLink::Health& health);

    // "0 %" to "100 %", while the link is open or anything went unanswered.
    juce::String unanswered (const DeviceLink::Health& health, bool linkOpen);

    // "Mic" or "Line", once the device has told.
    juce::String levelMode (const DeviceLink& link);

    // "On" or "Off", once the device has told.
    juce::String phantomPower (const DeviceLink& link);
} // namespace DeviceRowText
