#pragma once

#include "link/DeviceSettings.h"

#include <juce_osc/juce_osc.h>
#include <optional>

// What a show-control client asks for, read from one OSC message. Everything
// here is outside input: the address and every argument are checked, and a
// request that cannot be carried out becomes the reason the client is told.
// Pure functions: the device list is looked at by the caller.
namespace RemoteRequest
{
    const juce::String prefix { "/quorvelControl/" };

    enum class Verb
    {
        set,         // /quorvelControl/<device>/<Name> value
        get,         // /quorvelControl/get <device> <Name>
        apply,       // /quorvelControl/<device>/apply
        preset,      // /quorvelControl/<device>/preset "<name>"
        subscribe,   // /quorvelControl/subscribe [port]
        unsubscribe  // /quorvelControl/unsubscribe [port]
    };

    struct Request
    {
        Verb verb = Verb::get;
        juce::String device;   // a number from 1, a device name or "selected"
        juce::String name;     // the property (set, get) or the preset's name
        // set: the value as sent. Optional so that it is copied in, never
        // assigned: JUCE assigns an argument's empty blob with memcpy from null.
        std::optional<juce::OSCArgument> value;
        int replyPort = 0;     // (un)subscribe: 0 for the port the request came from
    };

    struct Parsed
    {
        bool ok = false;
        Request request;
        juce::String error; // the reason, when not ok
    };

    Parsed parse (const juce::String& address, const juce::OSCMessage& message);

    // Whether a device part is well formed (a number, a name or "selected").
    bool isDevicePart (const juce::String& text);

    // The row a set of this name writes, or nullptr when the name cannot be set
    // from here (unknown, only reported, the level switch, the link's own messages).
    const DeviceSettings::Setting* findSettable (const juce::String& name);

    // The row a get or a push of this name reads, or nullptr.
    const DeviceSettings::Setting* findReadable (const juce::String& name);

    // Checks a value for a setting and turns it into what the window would
    // write: a number snapped to the control's step. Returns the reason when the
    // value does not fit ("DenoiserStrength takes a float 0..1"), else empty.
    juce::String checkValue (const DeviceSettings::Setting& setting, const juce::OSCArgument& value,
                             bool lineLevelMode, double& result);

    // "DenoiserStrength takes a float 0..1": what a setting takes, in words.
    juce::String describeWhatItTakes (const DeviceSettings::Setting& setting, bool lineLevelMode);

    // Longest address or name quoted back in a reply.
    constexpr int maxQuotedLength = 80;
} // namespace RemoteRequest
