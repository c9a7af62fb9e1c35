#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Every name the program exchanges with the device, once: which tree holds it,
// how it travels on the wire, which values the device takes, whether the
// user-change rule guards it, whether a bypass toggle shows it and whether
// presets carry it. The dispatcher, the message store, the user-change guard,
// presets and the bypass panel all read this table, so they cannot disagree.
namespace DeviceSettings
{
    // The argument type of the setting's message, as its own control sends it.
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
        textFlag,  // a text that is on when it reads "1", "true" or "True"
        bandGains, // up to 23 comma-separated band gains, each within the limits
        text       // free text
    };

    // Which tree holds the value, and who sends it.
    enum class Route
    {
        live,     // device state tree; every change is sent by the link (the echo)
        reported, // device state tree; reported by the device, never sent under its name
        staged,   // GUI tree; sent with "Apply New Settings"
        command,  // GUI tree; sent at once by its control, and again with the staged send
        message   // a link message; never part of the staged send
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
        bool inPresets = false;     // in the order of the preset file's attributes
        Route route = Route::reported;
        bool guarded = false;       // the user-change rule keeps a stale report from undoing the user's value
        double screenScale = 1.0;   // shown value = wire value x this (the denoiser: a fraction shown as percent)
        bool wholeOnScreen = false; // its control shows whole screen units: a value set from elsewhere is rounded to one
        juce::String title;         // the words on screen
        juce::String controlTitle;  // what assistive technology calls its control (the title unless set)
        bool userSettable = false;  // the window lets the user change it (and so may show-control software)
        juce::String toggleText;    // the bypass toggle's text; empty when it has no toggle
        int toggleIndex = -1;       // the toggle's place in the bypass panel
        juce::String activeName;    // a staged setting: the device state it stages; a guarded
                                    // command state: the name its control sends it under
        juce::var presetDefault;    // the value of a new preset's attribute

        const Limits& limits (bool lineLevelMode) const { return lineLevelMode ? lineLevel : micLevel; }
        bool isDeviceState() const { return route == Route::live || route == Route::reported; }
    };

    constexpr int numBands = 23;

    // Every row: the preset attributes in file order first, then the rest.
    const std::vector<Setting>& all();

    // The row of a name, or nullptr.
    const Setting* find (const juce::String& name);
    const Setting* find (const juce::Identifier& name);

    // The rows with a bypass toggle, in the order of the toggles.
    const std::vector<const Setting*>& bypassToggles();

    // The staged row a setting is changed through: itself when staged, the row
    // that stages it when it is a device state that is staged; else nullptr.
    const Setting* stagedRowFor (const Setting& setting);

    // Whether the device state tree's vocabulary has this name.
    bool isDeviceState (const juce::String& name);

    // Bypass states that have a toggle: the only bypasses the program sends.
    bool isToggledBypass (const juce::Identifier& name);

    // Guarded by the user-change rule.
    bool isGuarded (const juce::Identifier& name);

    // Never part of the staged send (link messages).
    bool isMessageOnly (const juce::Identifier& name);

    // A value as the user-change rule compares it: as the dispatcher reads it.
    double normalise (const juce::Identifier& name, const juce::var& value);

    // A device value as its control shows it, and a control's value as the
    // device state holds it (both through the device's 32-bit float).
    double toScreen (const Setting& setting, const juce::var& value);
    double fromScreen (const Setting& setting, double shown);

    // The value as the setting's wire type wants it: a number for float32 and
    // int32 (a text such as "1" read as its number), a text for string; the
    // value unchanged for a name without a row or a type.
    juce::var toWireValue (const juce::String& name, const juce::var& value);
} // namespace DeviceSettings
