#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Texts in small fixed places (the alert's buttons, the tick box beside the
// connect button) stay readable: on one line where the room allows, at the
// look's usual size or smaller, never below minimumTextHeight; otherwise on
// two lines broken at a space. The framework instead squeezes such a text
// into a few pixels.
class CompactTextLaF : public juce::LookAndFeel_V4
{
public:
    static constexpr float minimumTextHeight = 11.0f;

    // How a text is laid into a width and a height: its lines and their font height.
    struct Layout
    {
        juce::StringArray lines;
        float fontHeight = minimumTextHeight;
        float horizontalScale = 1.0f; // below 1 only when even two lines at the minimum are too wide
    };

    static Layout layOut (const juce::String& text, float width, float height, float largestHeight);

    // Draws the layout centred vertically in the area, each line with the justification.
    static void draw (juce::Graphics& g, const Layout& layout, juce::Rectangle<float> area, juce::Justification justification);

    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Inner margins: a button's text keeps clear of its rounded corners; a tick box's text starts after the box.
    static constexpr float buttonTextMargin = 4.0f;
    static constexpr float tickBoxSize = 13.0f;
    static constexpr float tickBoxGap = 5.0f;
};
