#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The settings the program writes to the device or reads from a preset file,
// with how each travels on the wire and which values the device takes. One
// table, so that a preset check and a send cannot disagree about a setting.
namespace DeviceSettings
{
    // The argument type of the setting's message, as the panel's own control sends it.
    enum class WireType
    {
        none, // never sent under its own name
        float32,
        int32,
        string
    };

    enum class Kind
    {
        number,    // a decimal number within the limits
        option,    // a whole number within the limits
        flag,      // 0 or 1
        bandGains, // up to 23 comma-separated band gains, each within the limits
        text       // free text (never in a preset)
    };

    struct Limits
    {
        double lowest = 0.0, highest = 0.0;
        bool contains (double value) const { return value >= lowest && value <= highest; }
    };

    struct Setting
    {
        juce::String name;
        WireType wire = WireType::none;
        Kind kind = Kind::number;
        Limits micLevel, lineLevel; // the same unless the level mode changes the control's scale
        bool inPresets = false;
        const Limits& limits (bool lineLevelMode) const { return lineLevelMode ? lineLevel : micLevel; }
    };

    constexpr int numBands = 23;

    // Every row, in the order of the preset file's attributes, then the staged-only settings.
    const std::vector<Setting>& all();

    // The row of a name, or nullptr.
    const Setting* find (const juce::String& name);

    // The value as the setting's wire type wants it: a number for float32 and
    // int32 (a text such as "1" read as its number), a text for string; the
    // value unchanged for a name without a row or a type.
    juce::var toWireValue (const juce::String& name, const juce::var& value);
} // namespace DeviceSettings
