/*
 * Answers the list box's questions about rows straight from the fleet and the notes, and keeps no
 * copy of either. A row number is the device's index in the fleet, and getCellText() is the single
 * source for drawn text, lit LEDs and tooltips. Choosing a row and changing the selection are
 * passed on through two callbacks that the owner sets. Nothing here changes a device.
 */
#include "devices/DevicesTableModel.h"

#include "devices/DeviceRowText.h"
#include "link/LinkStatusText.h"
#include "look/TableStyle.h"

namespace
{
    // A steady millisecond counter, not the time of day, so setting the system clock does not
    // disturb the ages shown.
    double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

DevicesTableModel::DevicesTableModel (const DeviceFleet& fleetToShow, const DeviceNotes& notesToShow,
                                      const MainWindowActions& mainWindowToAsk)
    : fleet (fleetToShow),
      notes (notesToShow),
      mainWindow (mainWindowToAsk)
{
}

void DevicesTableModel::addColumns (juce::TableHeaderComponent& header)
{
    // Columns can be resized but not sorted or dragged. Sorting would break the rule that a row
    // number is a fleet index.
    const auto columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    // The numbers are the initial and the least width; -1 sets no upper limit. The initial widths
    // add up to 1140, which fits the 1180 pixels the table has in a component 1200 wide.
    header.addColumn ("#", numberColumn, 30, 24, -1, columnFlags);
    header.addColumn ("Name", nameColumn, 110, 60, -1, columnFlags);
    header.addColumn ("IP-Address", addressColumn, 110, 60, -1, columnFlags);
    header.addColumn ("Status", statusColumn, 250, 80, -1, columnFlags);
    header.addColumn ("Speech", speechColumn, 52, 40, -1, columnFlags);
    header.addColumn ("Clip", clippingColumn, 40, 36, -1, columnFlags);
    header.addColumn ("Level", levelColumn, 46, 40, -1, columnFlags);
    header.addColumn ("48V", phantomColumn, 40, 36, -1, columnFlags);
    header.addColumn ("Last answer", lastAnswerColumn, 80, 50, -1, columnFlags);
    header.addColumn ("Round trip", roundTripColumn, 72, 50, -1, columnFlags);
    header.addColumn ("Unanswered", unansweredColumn, 80, 50, -1, columnFlags);
    header.addColumn ("Note", noteColumn, 230, 80, -1, columnFlags);
}

int DevicesTableModel::getNumRows()
{
    return fleet.size();
}

juce::String DevicesTableModel::getCellText (int row, int column) const
{
    // The list box or a caller may ask for a row that has just been removed; it gets an empty
    // text.
    if (! juce::isPositiveAndBelow (row, fleet.size()))
        return {};

    const auto& link = fleet.getLink (row);

    switch (column)
    {
        case numberColumn: return juce::String (row + 1);
        case nameColumn: return link.getName();
        case addressColumn: return link.getAddress();
        case statusColumn: return LinkStatusText::of (link);
        case speechColumn: return (bool) link.oscInterface.quorvelStates[QuorvelStatePropertyIds::SPEECH_DETECTED] ? "Speech" : "";
        // Only the value 1 counts as clipping, while the speech column accepts any value that
        // converts to true.
        case clippingColumn: return (int) link.oscInterface.quorvelStates[QuorvelStatePropertyIds::CLIPPING_DETECTED] == 1 ? "Clip" : "";
        case levelColumn: return DeviceRowText::levelMode (link);
        case phantomColumn: return DeviceRowText::phantomPower (link);
        case lastAnswerColumn: return DeviceRowText::lastAnswer (link.getHealth(), now());
        case roundTripColumn: return DeviceRowText::roundTrip (link.getHealth());
        case unansweredColumn: return DeviceRowText::unanswered (link.getHealth(), link.isOpen());
        case noteColumn: return notes.getText (row);
        default: break;
    }

    return {};
}

void DevicesTableModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    TableStyle::paintRowBackground (g, row, selected);
}

void DevicesTableModel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, fleet.size()))
        return;

    if (column == speechColumn || column == clippingColumn)
    {
        // An LED as in the main window: lit green on speech, red on clipping.
        const auto lit = getCellText (row, column).isNotEmpty();
        const auto colour = column == speechColumn ? colours.lawnGreen : colours.red;
        // The LED shrinks with low rows: at a height of 22 it is min (12, 16) = 12 pixels across,
        // at 16 it is 10.
        const auto size = (float) juce::jmin (12, height - 6);
        const auto bounds = juce::Rectangle<float> (size, size).withCentre ({ (float) width / 2.0f, (float) height / 2.0f });
        g.setColour (lit ? colour : colour.withAlpha (0.15f));
        g.fillEllipse (bounds);
        g.setColour (juce::Colours::grey);
        g.drawEllipse (bounds, 1.0f);
        return;
    }

    auto colour = juce::Colours::white;
    const auto& link = fleet.getLink (row);

    if (column == statusColumn)
        colour = link.getStatus() == DeviceLink::Status::connected ? colours.green : colours.pink;
    else if (column == noteColumn)
        colour = notes.getText (row).startsWith ("Applied") ? colours.green
               : notes.getOfferedAddress (row).isNotEmpty() ? juce::Colours::white
                                                            : colours.pink;

    // The bold name marks the device shown in the main window. Without a shownIndex callback no
    // row is marked.
    const auto shown = mainWindow.shownIndex != nullptr && mainWindow.shownIndex() == row;
    g.setColour (colour);
    g.setFont (juce::Font (14.0f, shown && column == nameColumn ? juce::Font::bold : juce::Font::plain));
    // Text that does not fit between the 4 pixel margins ends in an ellipsis; the cell's tooltip
    // gives it in full.
    g.drawText (getCellText (row, column), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

juce::String DevicesTableModel::getCellTooltip (int row, int column)
{
    // The LED cells draw no text, so their tooltips put the state into words, unlit included.
    if (column == speechColumn)
        return getCellText (row, column).isNotEmpty() ? "Speech detected" : "No speech";

    if (column == clippingColumn)
        return getCellText (row, column).isNotEmpty() ? "Clipping" : "No clipping";

    return getCellText (row, column);
}

void DevicesTableModel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

void DevicesTableModel::returnKeyPressed (int lastRowSelected)
{
    // Double-clicks come through here as well, so this one check covers both ways of choosing a
    // row.
    if (juce::isPositiveAndBelow (lastRowSelected, fleet.size()) && onRowChosen != nullptr)
        onRowChosen (lastRowSelected);
}

void DevicesTableModel::selectedRowsChanged (int)
{
    // The row passed in is ignored: several rows can be selected, and the listener reads the whole
    // selection itself.
    if (onSelectionChanged != nullptr)
        onSelectionChanged();
}
