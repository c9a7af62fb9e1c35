#pragma once

#include "devices/DeviceNotes.h"
#include "devices/MainWindowActions.h"
#include "link/DeviceFleet.h"
#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Devices window's table: a row per device of the list, with its state,
// its health and its note. Enter or a double-click on a row chooses it.
class DevicesTableModel : public juce::TableListBoxModel
{
public:
    enum Column
    {
        numberColumn = 1,
        nameColumn,
        addressColumn,
        statusColumn,
        speechColumn,
        clippingColumn,
        levelColumn,
        phantomColumn,
        lastAnswerColumn,
        roundTripColumn,
        unansweredColumn,
        noteColumn
    };

    DevicesTableModel (const DeviceFleet& fleet, const DeviceNotes& notes, const MainWindowActions& mainWindow);

    // The columns, in order, on the table's header.
    static void addColumns (juce::TableHeaderComponent& header);

    // The text of a cell as the table shows it.
    juce::String getCellText (int row, int column) const;

    std::function<void (int row)> onRowChosen;
    std::function<void()> onSelectionChanged;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::String getCellTooltip (int row, int column) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

private:
    const DeviceFleet& fleet;
    const DeviceNotes& notes;
    const MainWindowActions& mainWindow;
    GuiColours colours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesTableModel)
};
