#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The footer's level-mode slide switch. For a screen reader it is a toggle
// named after the mode it switches the device to at the next reboot, and
// ticked while that switch is requested.
class LevelModeSwitch : public juce::ToggleButton
{
public:
    LevelModeSwitch() = default;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // "Switch to LINE-level mode" or "Switch to MIC-level mode", from the look-and-feel's mode.
    juce::String describeTarget() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelModeSwitch)
};
