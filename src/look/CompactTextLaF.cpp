/*
 * Fits a text into a fixed width and height and paints it for buttons and tick boxes. The two
 * paint overrides set the colour, work out the text area and a usual font height, and pass these
 * through layOut to draw. layOut measures real font widths and tries one line first, then two, and
 * only then squeezes the letters sideways. No state is kept between paints, so each paint measures
 * afresh.
 */
#include "look/CompactTextLaF.h"

namespace
{
    constexpr float sizeStep = 0.5f;

    float widthOf (const juce::String& text, float fontHeight)
    {
        return juce::Font (fontHeight).getStringWidthFloat (text);
    }

    // The break at a space that makes the wider of the two lines narrowest.
    juce::StringArray bestTwoLines (const juce::String& text, float fontHeight)
    {
        juce::StringArray best;
        auto bestWidth = std::numeric_limits<float>::max();

        for (int i = text.indexOfChar (' '); i >= 0; i = text.indexOfChar (i + 1, ' '))
        {
            const auto first = text.substring (0, i).trimEnd();
            const auto second = text.substring (i + 1).trimStart();
            const auto wider = juce::jmax (widthOf (first, fontHeight), widthOf (second, fontHeight));

            if (first.isNotEmpty() && second.isNotEmpty() && wider < bestWidth)
            {
                bestWidth = wider;
                best = { first, second };
            }
        }

        return best;
    }

    float widestLine (const juce::StringArray& lines, float fontHeight)
    {
        float widest = 0.0f;

        for (const auto& line : lines)
            widest = juce::jmax (widest, widthOf (line, fontHeight));

        return widest;
    }
} // namespace

CompactTextLaF::Layout CompactTextLaF::layOut (const juce::String& text, float width, float height, float largestHeight)
{
    // The room's height caps the font, but the minimum wins over both: in a room 8 high the text
    // is still laid out at 11.
    const auto largest = juce::jmax (minimumTextHeight, juce::jmin (largestHeight, height));

    // Largest first, so the first fit is the best one. From 16 this tries 16, 15.5 and so on down
    // to 11.
    for (auto h = largest; h >= minimumTextHeight; h -= sizeStep)
        if (widthOf (text, h) <= width)
            return { juce::StringArray (text), h, 1.0f };

    // Two lines need room for two minimum heights, 22 pixels, and a space to break at.
    if (height >= 2.0f * minimumTextHeight && text.containsChar (' '))
    {
        const auto largestOfTwo = juce::jmax (minimumTextHeight, juce::jmin (largestHeight, height / 2.0f));

        for (auto h = largestOfTwo; h >= minimumTextHeight; h -= sizeStep)
        {
            // Breaks are chosen anew for each height, since the widths change with the font.
            const auto lines = bestTwoLines (text, h);

            if (widestLine (lines, h) <= width)
                return { lines, h, 1.0f };
        }

        // Even two lines at the smallest size are too wide: narrow the letters, not their height.
        const auto lines = bestTwoLines (text, minimumTextHeight);
        return { lines, minimumTextHeight, juce::jlimit (0.5f, 1.0f, width / widestLine (lines, minimumTextHeight)) };
    }

    // Last resort for one line: a text 60 wide in a width of 40 is drawn at two thirds of its
    // letter width. Below half the limit holds, so a longer text stays wider than its room. The
    // floor of 1 under the division keeps a text of no width from dividing by zero.
    return { juce::StringArray (text), minimumTextHeight,
             juce::jlimit (0.5f, 1.0f, width / juce::jmax (1.0f, widthOf (text, minimumTextHeight))) };
}

// Sets the font but not the colour, so the caller must set the colour first.
void CompactTextLaF::draw (juce::Graphics& g, const Layout& layout, juce::Rectangle<float> area, juce::Justification justification)
{
    g.setFont (juce::Font (layout.fontHeight).withHorizontalScale (layout.horizontalScale));

    const auto lineCount = (float) layout.lines.size();
    // The block of lines is centred as a whole: two lines of 12 around a centre of 20 start at 8
    // and 20.
    auto y = area.getCentreY() - lineCount * layout.fontHeight / 2.0f;

    for (const auto& line : layout.lines)
    {
        g.drawText (line, juce::Rectangle<float> (area.getX(), y, area.getWidth(), layout.fontHeight), justification, false);
        y += layout.fontHeight;
    }
}

void CompactTextLaF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto area = button.getLocalBounds().toFloat().reduced (buttonTextMargin, 2.0f);
    // A button 20 high starts at 12; from about 27 upwards the cap of 16 holds.
    const auto usualHeight = juce::jmin (16.0f, (float) button.getHeight() * 0.6f);
    draw (g, layOut (button.getButtonText(), area.getWidth(), area.getHeight(), usualHeight), area, juce::Justification::centred);
}

void CompactTextLaF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto tickSize = juce::jmin (tickBoxSize, bounds.getHeight());

    drawTickBox (g, button, 2.0f, (bounds.getHeight() - tickSize) * 0.5f, tickSize, tickSize,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // With a full-size box the text starts at 2 + 13 + 5 = 20 pixels and stops 2 short of the
    // right edge.
    const auto area = bounds.withTrimmedLeft (2.0f + tickSize + tickBoxGap).withTrimmedRight (2.0f);
    const auto usualHeight = juce::jmin (15.0f, bounds.getHeight() * 0.75f);
    draw (g, layOut (button.getButtonText(), area.getWidth(), area.getHeight(), usualHeight), area, juce::Justification::centredLeft);
}
