#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>

// Decodes one UDP datagram as OSC 1.0. Datagrams come from the network, so
// nothing here trusts a length or a terminator: every read is checked against
// the end of the datagram, and anything that does not decode is rejected whole.
namespace OSCDatagramDecoder
{
    enum class Kind
    {
        message,   // a single message; address and message are set
        bundle,      // an OSC bundle (the program ignores bundles and their contents)
        unsupported, // a well-formed address and type tags, but a type outside OSC 1.0
        malformed    // not a valid OSC 1.0 packet
    };

    struct Result
    {
        Kind kind = Kind::malformed;
        juce::String address;                  // the address exactly as sent (also for unsupported)
        juce::String typeTags;                 // only for unsupported: the tags without the comma
        std::optional<juce::OSCMessage> message;
    };

    Result decode (const void* data, size_t size);
} // namespace OSCDatagramDecoder
