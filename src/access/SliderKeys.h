#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace SliderKeys
{
    // Fine steps on the arrows, ten steps on Page Up/Down, the ends on Home and
    // End, the reset value (when there is one) on Delete or Backspace; the
    // result is clamped to the range. Nothing for any other key, or with a modifier.
    std::optional<double> targetValue (const juce::KeyPress& key, double value, double minimum, double maximum,
                                       double interval, std::optional<double> resetValue);

    // The same on a one-value slider, moved as a drag would move it (so the
    // slider's listeners see the same calls as for the mouse). Returns whether
    // the key was one of the slider's.
    bool apply (juce::Slider& slider, const juce::KeyPress& key);
} // namespace SliderKeys
