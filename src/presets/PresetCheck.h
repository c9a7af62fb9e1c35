#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A preset file comes from anywhere the user picks, and what it holds goes to
// the device as it stands. Before anything is listed, shown or sent, the whole
// file is checked against the device's settings (DeviceSettings), with the
// limits of the level mode that the preset names: one bad value refuses it.
struct PresetCheck
{
    struct Result
    {
        juce::ValueTree preset; // valid only when the file passed
        juce::String problem;   // the first thing wrong, in words; empty when it passed

        bool passed() const { return problem.isEmpty(); }
    };

    // Reads and checks a file.
    static Result readFile (const juce::File& file);

    // Checks a preset tree as read from a file: empty when it may be used,
    // otherwise the first bad value (in the order of the file's attributes).
    static juce::String check (const juce::ValueTree& preset);

    // A decimal number and nothing else ("1", "-2.5", "155.0", "1e2"), or nothing.
    static bool readNumber (const juce::String& text, double& number);
};
