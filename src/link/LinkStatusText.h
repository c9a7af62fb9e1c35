#pragma once

#include "link/DeviceLink.h"

// The words for a link's status, the same in the window, the list of devices
// and the remote control's answers.
namespace LinkStatusText
{
    extern const juce::String connected, connecting, disconnected, unreachable;

    // The device is not reachable and the link keeps asking for it by itself.
    extern const juce::String reconnecting;

    // The text for a status; a link that asks again by itself while the
    // device is not reachable reads "reconnecting" when that is asked for.
    juce::String of (DeviceLink::Status status, bool retrying = false);
    juce::String of (const DeviceLink& link);
} // namespace LinkStatusText
