#pragma once

#include <optional>

// A request the device takes but never confirms, and which it is harmless to
// receive twice: after it is sent, the same value is due again on each of the
// next few heartbeat ticks, so that one lost datagram cannot leave the device
// doing something other than what the window shows. A newer value replaces
// the one still being repeated. Message thread only.
class RepeatedRequest
{
public:
    // Repeats after each send; 0 sends every request once (the wire as it was).
    int repeatsPerSend = 3;

    void sent (int value)
    {
        lastValue = value;
        repeatsLeft = repeatsPerSend;
    }

    // The value to send again on this tick, if one is due.
    std::optional<int> takeRepeat()
    {
        if (repeatsLeft <= 0)
            return std::nullopt;

        --repeatsLeft;
        return lastValue;
    }

    void forget() { repeatsLeft = 0; }

    int getRepeatsLeft() const { return repeatsLeft; }

private:
    int lastValue = 0;
    int repeatsLeft = 0;
};
