/*
 * Maps a link's status to fixed display strings; the overload taking a link reads its status and
 * retry flag and passes both to the other.
 */
#include "link/LinkStatusText.h"

namespace LinkStatusText
{
    const juce::String connected { "Status: Connected" };
    const juce::String connecting { "Status: Connecting..." };
    const juce::String disconnected { "Status: Disconnected" };
    const juce::String unreachable { "Could not reach quorvel. Verify IP-address and reconnect." };
    const juce::String reconnecting { "Reconnecting to quorvel..." };

    juce::String of (DeviceLink::Status status, bool retrying)
    {
        switch (status)
        {
            case DeviceLink::Status::disconnected: return disconnected;
            case DeviceLink::Status::connecting: return connecting;
            case DeviceLink::Status::connected: return connected;
            // The only status for which retrying changes the text.
            case DeviceLink::Status::unreachable: return retrying ? reconnecting : unreachable;
        }

        // Reached only when status holds a value that no case names; the result is then an empty
        // string.
        return {};
    }

    juce::String of (const DeviceLink& link)
    {
        return of (link.getStatus(), link.isRetrying());
    }
} // namespace LinkStatusText
