#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_osc/juce_osc.h>

#include <functional>

// How one message from the device lands in the device state tree: everything
// under the prefix is a sign of life, and its first argument (float, int or
// string) becomes the property named by the rest of the address.
//
// Names the program knows are always stored. Other names are kept too, but
// only up to maxUnknownNames of them: a faulty device (or anyone spoofing its
// address) must not be able to grow the tree without end.
struct DeviceMessageStore
{
    enum class Result
    {
        ignored,    // not under the prefix
        signOfLife, // under the prefix, but nothing to store
        stored,     // a property was written (the tree notifies only if it changed)
        heldBack,   // a value, but the filter kept it out of the tree
        dropped     // a sign of life whose new unknown name found the tree full
    };

    static constexpr int maxUnknownNames = 256;

    // Sees each value before it is stored; may change it, or return false to keep it out.
    using Filter = std::function<bool (const juce::Identifier& name, juce::var& value)>;

    static Result store (juce::ValueTree& states, const juce::String& prefix,
                         const juce::String& address, const juce::OSCMessage& message,
                         const Filter& filter = nullptr);

    // Whether the device state vocabulary has this name.
    static bool isKnownName (const juce::String& name);
};
