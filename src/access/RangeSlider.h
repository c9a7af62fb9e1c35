#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A two-thumb slider that keyboard and screen-reader users can work: each thumb
// has a focusable handle of its own (the Tab order lists both), moved with the
// arrow keys, Page Up/Down, Home and End. The slider reports both ends.
// Handles exist only while the slider is enabled, so a display-only range
// (the hardware gain) is reported but never focused.
class RangeSlider : public juce::Slider
{
public:
    class ThumbHandle : public juce::Component
    {
    public:
        ThumbHandle (RangeSlider& owner, bool isMaximum);

        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        double getThumbValue() const;

        // Moves this thumb as a drag would: never past the other thumb.
        void setThumbValue (double newValue);

        // The thumb's square in the handle's coordinates.
        juce::Rectangle<float> getThumbArea() const;

        RangeSlider& slider;
        const bool isMaximum;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbHandle)
    };

    RangeSlider();

    void resized() override;
    void enablementChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // "3 dB to 12 dB".
    juce::String describeRange() const;

    ThumbHandle minimumThumb { *this, false };
    ThumbHandle maximumThumb { *this, true };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeSlider)
};
