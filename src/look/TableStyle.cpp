/*
 * Colours a table once through apply and tints its rows through paintRowBackground; each builds
 * its own GuiColours, so no state is shared.
 */
#include "look/TableStyle.h"

#include "look/GuiColours.h"

namespace TableStyle
{
    void apply (juce::TableListBox& table)
    {
        const GuiColours colours;
        table.setColour (juce::ListBox::backgroundColourId, colours.background);
        table.setColour (juce::ListBox::outlineColourId, juce::Colours::dimgrey);
        table.setOutlineThickness (1);

        auto& header = table.getHeader();
        header.setColour (juce::TableHeaderComponent::backgroundColourId, colours.background.brighter (0.15f));
        header.setColour (juce::TableHeaderComponent::textColourId, juce::Colours::white);
        header.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colours::dimgrey);
    }

    void paintRowBackground (juce::Graphics& g, int row, bool selected)
    {
        const GuiColours colours;

        // Selection wins over striping. Rows count from 0, so 1, 3 and 5 get the lighter tint,
        // while even rows paint nothing and show the list's background.
        if (selected)
            g.fillAll (colours.pink.withAlpha (0.35f));
        else if (row % 2 == 1)
            g.fillAll (colours.background.brighter (0.06f));
    }
} // namespace TableStyle
