#pragma once

#include "common/ErrorCode.h"

#include <juce_core/juce_core.h>

// The one reader of IPv4 address texts: the connection panel's address check
// and the OSC interface agree on what an address is because both ask here.
struct Ipv4Address
{
    // True for four decimal parts 0 to 255 separated by dots, each one to three
    // digits (leading zeros allowed); no blanks, no sign, nothing else.
    static bool isValid (const juce::String& text);

    // The address in its canonical dotted form ("10.0.0.1" for "010.000.0.01"),
    // or an empty string if the text is no valid address.
    static juce::String canonical (const juce::String& text);

    // SUCCESS for a dotted IPv4 address, optionally followed by "/" and a
    // prefix length 0 to 32 when allowCidr is set; otherwise the code to show.
    // Blanks around the parts are allowed, and an empty part is dropped.
    static ErrorCode check (const juce::String& text, bool allowCidr);
};
