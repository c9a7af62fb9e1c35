#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A preset on disk: one XML element named after the preset, one attribute per
// property. Files come from anywhere the user picks, so reading trusts nothing.
struct PresetFile
{
    // Writes the preset's XML text through a temporary file that then replaces
    // the target, so an existing file is never left half written.
    static bool write (const juce::ValueTree& preset, const juce::File& target);

    // The preset tree of a file, or an invalid tree if the file is no preset file.
    static juce::ValueTree read (const juce::File& file);

    // The same for a file's bytes: strict UTF-8 (a byte order mark allowed), else no preset.
    static juce::ValueTree parse (const void* data, size_t size);

    // The same for text that is already a string.
    static juce::ValueTree parse (const juce::String& text);

    // The shortest decimal text that reads back to the same value: "0.83" for a
    // float the device reported (widened to double in the tree), "155" for 155.0.
    static juce::String numberText (double value);
};
