#pragma once

#include "look/CustomLed.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Toggle buttons whose tick box is an LED: lit while the toggle is off (the
// module runs), dim while it is on (bypassed).
class CustomToggleButtonLaF : public juce::LookAndFeel_V4
{
public:
    CustomToggleButtonLaF() = default;

    void drawTickBox (juce::Graphics& g, juce::Component& component,
                      float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    CustomLed led;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToggleButtonLaF)
};
