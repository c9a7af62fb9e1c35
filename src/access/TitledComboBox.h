#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A combo box that a screen reader announces by its title ("Preset"), with
// the shown text as its value; the framework's own box uses the text as both.
class TitledComboBox : public juce::ComboBox
{
public:
    TitledComboBox() = default;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitledComboBox)
};
