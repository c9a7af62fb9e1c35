#pragma once

#include <juce_osc/juce_osc.h>

// Writes one OSC 1.0 message into a datagram, for replies that must leave from
// the remote control's own socket (a client hears the port it spoke to).
// Arguments: int32, float32 and string; anything else is left out.
namespace RemoteWire
{
    juce::MemoryBlock encode (const juce::OSCMessage& message);
} // namespace RemoteWire
