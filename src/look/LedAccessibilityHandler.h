#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CustomLed;

// An LED as a screen reader sees it: a read-only indicator whose value is
// "staged" while it shows a value waiting to be applied, else "on" or "off".
class LedAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit LedAccessibilityHandler (CustomLed& ledToWrap);

    juce::String getTitle() const override;

    static juce::String describe (const CustomLed& led);

private:
    CustomLed& led;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedAccessibilityHandler)
};
