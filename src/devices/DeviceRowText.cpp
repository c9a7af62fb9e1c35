/*
 * Turns a link's health figures and reported states into short cell texts. An empty text stands
 * for something not known, which keeps it apart from a real zero or an "Off".
 */
#include "devices/DeviceRowText.h"

#include <cmath>

namespace DeviceRowText
{
    juce::String age (double milliseconds)
    {
        // A time slightly in the future counts as 0, so no negative age is shown.
        const auto seconds = juce::jmax (0.0, milliseconds) / 1000.0;

        if (seconds < 10.0)
            return juce::String (seconds, 1) + " s";

        // Whole units are cut off, not rounded: 59.9 seconds gives "59 s" and 3599 seconds gives
        // "59 min".
        if (seconds < 60.0)
            return juce::String ((int) seconds) + " s";

        if (seconds < 3600.0)
            return juce::String ((int) (seconds / 60.0)) + " min";

        return juce::String ((int) (seconds / 3600.0)) + " h";
    }

    juce::String lastAnswer (const DeviceLink::Health& health, double now)
    {
        // Both times must be milliseconds of the same clock; 0 means no answer so far.
        return health.lastAnswerAt > 0.0 ? age (now - health.lastAnswerAt) : juce::String();
    }

    juce::String roundTrip (const DeviceLink::Health& health)
    {
        return health.lastRoundTripMs >= 0.0 ? juce::String ((int) std::lround (health.lastRoundTripMs)) + " ms" : juce::String();
    }

    juce::String unanswered (const DeviceLink::Health& health, bool linkOpen)
    {
        // A closed link with nothing unanswered stays blank, while an open one shows "0 %". A
        // remaining share of 0.25 still shows "25 %" after closing.
        if (! linkOpen && health.unansweredShareLastMinute <= 0.0)
            return {};

        return juce::String ((int) std::lround (100.0 * health.unansweredShareLastMinute)) + " %";
    }

    juce::String levelMode (const DeviceLink& link)
    {
        const auto& states = link.oscInterface.quorvelStates;

        if (! states.hasProperty (QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE))
            return {};

        return (bool) states[QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE] ? "Line" : "Mic";
    }

    juce::String phantomPower (const DeviceLink& link)
    {
        const auto& states = link.oscInterface.quorvelStates;

        if (! states.hasProperty (QuorvelStatePropertyIds::PHANTOM_POWER_STATE))
            return {};

        return (bool) states[QuorvelStatePropertyIds::PHANTOM_POWER_STATE] ? "On" : "Off";
    }
} // namespace DeviceRowText
