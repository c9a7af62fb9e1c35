#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's palette, held by value wherever something is drawn.
struct GuiColours
{
    juce::Colour background { 0xff1c1c1c };
    juce::Colour pink { 0xffea33eb };
    juce::Colour green { 0xff7dfb4c };
    juce::Colour lawnGreen { 0xff7cfc00 };
    juce::Colour red { 0xffff0000 };
};
