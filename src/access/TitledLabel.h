#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A label (an editable field, a status line) that a screen reader announces by
// its title, with its text as the value; the framework's label uses the text as both.
class TitledLabel : public juce::Label
{
public:
    TitledLabel() = default;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitledLabel)
};
