#pragma once

#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A round LED with an optional glow, staged-value ring and caption. Owners set
// the public fields directly and repaint; running the timer makes it blink.
class CustomLed : public juce::Component,
                  public juce::Timer
{
public:
    CustomLed();
    ~CustomLed() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // Reports "on", "off" or "staged" to assistive technology.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void drawLed (juce::Graphics& g, bool lit, bool drawRing, bool drawText);
    void setLedText (const juce::String& text);

    GuiColours colours;
    bool isLit = false;
    bool showRing = false;
    int blinkPeriodMs = 500;
    juce::Colour ledColour { colours.lawnGreen };
    juce::Colour ringColour { colours.pink };
    juce::String ledText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLed)
};
