#pragma once

#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a toggle button as a slide switch. The knob shows the level mode after
// the next reboot (right = line level); the track colour shows a pending switch.
class ToggleButtonSliderLaf : public juce::LookAndFeel_V4
{
public:
    ToggleButtonSliderLaf() = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    GuiColours colours;
    bool lineLevelModeActive = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButtonSliderLaf)
};
