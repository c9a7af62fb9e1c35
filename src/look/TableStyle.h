#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's tables (the Devices and the Traffic windows) look alike: rows
// on the dark background in a grey outline under a lighter header with white
// captions, the selection in pink and every other row a shade lighter.
namespace TableStyle
{
    // The list's and the header's colours; the columns are the table's own.
    void apply (juce::TableListBox& table);

    // For the model's paintRowBackground.
    void paintRowBackground (juce::Graphics& g, int row, bool selected);
} // namespace TableStyle
