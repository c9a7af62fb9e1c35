#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's palette, held by value wherever something is drawn.
struct GuiColours
{
    juce::Colour background { 0xff1c1c1c };
    juce::Colour pink { 0xffea33eb };
    juce::Colour green { 0xff7dfb4c };
    juce::Colour lawnGreen { 0xff7cfc00 };
    juce::Colour red { 0xffff0000 };

    // Secondary texts (versions, ports, captions, hints). Brighter than the
    // framework's dimgrey (0xff696969, 3.1:1 on the background), which is hard
    // to read on a dark stage: 4.9:1 on background, above the 4.5:1 that small
    // text needs.
    juce::Colour secondaryText { 0xff8a8a8a };
};

// The program's combo boxes: dark field, green outline when focused, pink button.
inline void applyComboBoxColours (juce::ComboBox& box, const GuiColours& colours)
{
    box.setColour (juce::ComboBox::backgroundColourId, colours.background);
    box.setColour (juce::ComboBox::focusedOutlineColourId, colours.green);
    box.setColour (juce::ComboBox::buttonColourId, colours.pink);
}
