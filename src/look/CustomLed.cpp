/*
 * Draws an LED as a disc with optional glow, ring and caption, from fields that are read at paint
 * time. The timer only flips isLit and repaints, so blinking goes through the same drawing as a
 * steady light. drawLed takes the lit state as an argument, which lets another painter use it
 * without touching isLit.
 */
#include "look/CustomLed.h"

#include "look/LedAccessibilityHandler.h"

CustomLed::CustomLed()
{
    setSize (20, 20);
}

CustomLed::~CustomLed()
{
    stopTimer();
}

void CustomLed::paint (juce::Graphics& g)
{
    drawLed (g, isLit, true, true);
}

// Stopping the timer leaves isLit in whichever phase it was, so an owner that ends the blinking
// must set isLit itself.
void CustomLed::timerCallback()
{
    isLit = ! isLit;
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> CustomLed::createAccessibilityHandler()
{
    return std::make_unique<LedAccessibilityHandler> (*this);
}

// Does not repaint; the new caption appears at the next paint.
void CustomLed::setLedText (const juce::String& text)
{
    ledText = text;
}

void CustomLed::drawLed (juce::Graphics& g, bool lit, bool drawRing, bool drawText)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    const auto side = juce::jmin (width, height);
    const auto diameter = 0.6f * side;
    const auto radius = diameter / 2.0f;
    // The disc sits in a square at the left end, not in the middle, which leaves the rest of the
    // width to the caption.
    const auto centreX = side / 2.0f;
    const auto centreY = height / 2.0f;

    float alpha = 0.3f;

    if (lit)
    {
        // A zero-sized LED has no glow to draw (and would divide by zero).
        const auto glowWidth = side / 2.0f - radius - side / 64.0f;
        const auto glowColour = ledColour.brighter();

        // Rings go from the faint outermost one inwards to full strength at the disc's edge. For a
        // side of 20 the radius is 6 and the glow about 3.7, so n runs from 3 to 0.
        for (int n = (int) glowWidth; glowWidth > 0.0f && n >= 0; --n)
        {
            const auto ringRadius = radius + (float) n;
            g.setColour (glowColour.withAlpha (1.0f - (float) n / glowWidth));
            g.drawEllipse (centreX - ringRadius, centreY - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, 1.0f);
        }

        alpha = 1.0f;
    }

    const juce::Rectangle<float> circle (centreX - radius, centreY - radius, diameter, diameter);

    g.setColour (ledColour.withAlpha (alpha));
    g.fillEllipse (circle);

    if (drawRing && showRing)
    {
        g.setColour (ringColour);
        g.drawEllipse (circle, 3.0f);
    }

    if (drawText && ledText.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.drawText (ledText, juce::Rectangle<float> (side, 0.0f, width - side, height),
                    juce::Justification::left, true);
    }
}
