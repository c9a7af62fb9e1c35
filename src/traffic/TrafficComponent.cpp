/*
 * Shows recorded traffic as a table with counters, filters, pause, copy and save. Events and
 * counters are pushed in through addEvents and setCounters, and the rows object holds the events,
 * the filters and the pause state. Controls change rows first and then call rowsChanged, which
 * makes the table read its row count and cells again through the model methods. Row numbers in the
 * table are positions among the shown rows, so the selection is dropped when a filter changes or
 * the rows are cleared.
 */
#include "traffic/TrafficComponent.h"

#include "look/TableStyle.h"

namespace
{
    // Also the tolerance in addEvents for deciding whether the table is scrolled to the end.
    constexpr int rowHeight = 20;
    constexpr int margin = 10;
    constexpr int controlHeight = 26;
} // namespace

TrafficComponent::TrafficComponent()
{
    tooltips.watch (*this);

    launchFileDialog = FileDialog::nativeLauncher (fileChooser);

    for (auto* label : { &countersLabel, &dropsLabel, &saveResultLabel })
    {
        addAndMakeVisible (*label);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setJustificationType (juce::Justification::centredLeft);
    }

    dropsLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    saveResultLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    saveResultLabel.setJustificationType (juce::Justification::centredRight);
    // Gives both labels a text before the first real counters arrive.
    setCounters ({});

    for (auto* button : { &pauseButton, &clearButton, &saveButton })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
        button->setColour (juce::TextButton::buttonColourId, colours.background);
    }

    // The button flips its state before buttonClicked runs, so the handler reads the new state.
    pauseButton.setClickingTogglesState (true);
    pauseButton.setColour (juce::TextButton::buttonOnColourId, colours.pink);
    pauseButton.setTooltip ("Freeze the table; the counters go on");

    addAndMakeVisible (filterEditor);
    filterEditor.setTextToShowWhenEmpty ("Filter by address", colours.secondaryText);
    filterEditor.setColour (juce::TextEditor::backgroundColourId, colours.background);
    filterEditor.setColour (juce::TextEditor::focusedOutlineColourId, colours.green);
    filterEditor.addListener (this);

    addAndMakeVisible (deviceFilterBox);
    deviceFilterBox.setTitle ("Filter by device");
    deviceFilterBox.setTooltip ("Show the traffic of one device");
    deviceFilterBox.setColour (juce::ComboBox::backgroundColourId, colours.background);
    deviceFilterBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    deviceFilterBox.addListener (this);
    setDeviceNames ({});

    addAndMakeVisible (hideMetersToggle);
    hideMetersToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    hideMetersToggle.setColour (juce::ToggleButton::tickColourId, colours.green);
    hideMetersToggle.setTooltip ("Hide SpeechDetected, ClippingDetected and HardwareGain");
    hideMetersToggle.addListener (this);

    addAndMakeVisible (table);
    table.setModel (this);
    table.setRowHeight (rowHeight);
    table.setMultipleSelectionEnabled (true);
    TableStyle::apply (table);
    // Hears keys pressed while the table has the focus. The filter editor is not inside the table,
    // so copying text there stays its own affair.
    table.addKeyListener (this);

    auto& header = table.getHeader();
    // Without the draggable and sortable flags the columns keep this order and the rows stay in
    // the order rows gives them.
    const auto columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    // The numbers are the starting, smallest and largest width: this column starts at 95, stops
    // shrinking at 60 and, with -1, has no upper limit.
    header.addColumn ("Time", timeColumn, 95, 60, -1, columnFlags);
    header.addColumn ("Direction", directionColumn, 85, 60, -1, columnFlags);
    header.addColumn ("Device", deviceColumn, 90, 50, -1, columnFlags);
    header.addColumn ("Peer", peerColumn, 125, 60, -1, columnFlags);
    header.addColumn ("Address", addressColumn, 250, 80, -1, columnFlags);
    header.addColumn ("Types", typesColumn, 50, 40, -1, columnFlags);
    header.addColumn ("Values", valuesColumn, 220, 60, -1, columnFlags);
    header.addColumn ("Reason", reasonColumn, 130, 60, -1, columnFlags);

    // Comes last because it triggers resized, which lays out the children added above.
    setSize (1000, 560);
}

TrafficComponent::~TrafficComponent()
{
    // The table is a member and outlives this body, so it must stop asking this object for rows
    // before the object is torn down.
    table.setModel (nullptr);
    table.removeKeyListener (this);
    hideMetersToggle.removeListener (this);
    deviceFilterBox.removeListener (this);
    filterEditor.removeListener (this);

    for (auto* button : { &pauseButton, &clearButton, &saveButton })
        button->removeListener (this);
}

void TrafficComponent::addEvents (std::vector<TrafficEvent>&& events, juce::uint64 skipped)
{
    // Counted before the early return, since a call may bring a skipped count and no events.
    rows.countSkipped (skipped);

    if (events.empty())
        return;

    // The table is left alone during a pause; buttonClicked refreshes it on resume.
    if (rows.isPaused())
    {
        rows.add (std::move (events));
        return;
    }

    // Keep the newest row in sight unless the user scrolled away from it.
    const auto* viewport = table.getViewport();
    // Measured before the new rows make the content taller. With 100 rows the content is 2000
    // high; in a view 400 high, a position of 1580 or more counts as the end, because 1580 + 400 +
    // 20 reaches 2000. The answer is kept, so a later filter change or resume scrolls by it too.
    followNewest = viewport == nullptr
                   || viewport->getViewPositionY() + viewport->getViewHeight() + rowHeight >= viewport->getViewedComponent()->getHeight();

    rows.add (std::move (events));
    rowsChanged();
}

void TrafficComponent::setCounters (const TrafficCounters& counters)
{
    auto summary = counters.summaryText();

    // The skipped count comes from rows, not from the counters passed in, so it covers what
    // addEvents has counted up to now.
    if (rows.getSkipped() > 0)
    {
        summary << "   Not shown " << (juce::int64) rows.getSkipped();
        countersLabel.setTooltip ("Not shown: messages that came faster than the window can show them. The newest are shown.");
    }

    countersLabel.setText (summary, juce::dontSendNotification);
    dropsLabel.setText (counters.dropsText(), juce::dontSendNotification);
}

void TrafficComponent::setDeviceNames (const juce::StringArray& names)
{
    // The item count lets the constructor's first call through: both lists are empty then, but the
    // box still needs its "All devices" entry.
    if (names == deviceNames && deviceFilterBox.getNumItems() > 0)
        return;

    // Stored before comboBoxChanged can run below, because that handler turns an item id into a
    // name through this list.
    deviceNames = names;
    const auto chosen = rows.getDeviceFilter();

    deviceFilterBox.clear (juce::dontSendNotification);
    deviceFilterBox.addItem ("All devices", 1);

    // A combo box uses id 0 for no selection and id 1 is "All devices", so names start at 2. The
    // second name has index 1 and id 3, and comboBoxChanged gets back to it with 3 - 2.
    for (int i = 0; i < names.size(); ++i)
        deviceFilterBox.addItem (names[i], i + 2);

    // A device that left the list (or was renamed) no longer filters.
    const auto index = names.indexOf (chosen);
    deviceFilterBox.setSelectedId (index >= 0 ? index + 2 : 1, juce::dontSendNotification);

    // The selection above was set silently, so the handler is called by hand to lift the filter in
    // rows. If the chosen device is still listed, its filter already stands and nothing needs a
    // refresh.
    if (index < 0 && chosen.isNotEmpty())
        comboBoxChanged (&deviceFilterBox);
}

void TrafficComponent::rowsChanged()
{
    // The table must learn the new row count before it can scroll to the last row.
    table.updateContent();

    // With no rows, the last index would be -1.
    if (followNewest && rows.getNumShown() > 0)
        table.scrollToEnsureRowIsOnscreen (rows.getNumShown() - 1);

    // The rows can differ while their count stays the same, for instance after a filter change, so
    // the cells are painted again in any case.
    table.repaint();
}

void TrafficComponent::copySelectedRows()
{
    const auto text = rows.shownAsText (table.getSelectedRows());

    // An empty text leaves the clipboard as it was.
    if (text.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard (text);
}

//==============================================================================
void TrafficComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours.background);
}

void TrafficComponent::resized()
{
    // Each call cuts a strip off the remaining area, so the order of the lines is the layout. At
    // 1000 by 560 the inside is 980 by 540; the strips above the table take 82, which leaves it
    // 458.
    auto area = getLocalBounds().reduced (margin);

    countersLabel.setBounds (area.removeFromTop (22));
    dropsLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (6);

    auto controls = area.removeFromTop (controlHeight);
    pauseButton.setBounds (controls.removeFromLeft (70));
    controls.removeFromLeft (6);
    clearButton.setBounds (controls.removeFromLeft (70));
    controls.removeFromLeft (12);
    filterEditor.setBounds (controls.removeFromLeft (220));
    controls.removeFromLeft (12);
    deviceFilterBox.setBounds (controls.removeFromLeft (140));
    controls.removeFromLeft (12);
    hideMetersToggle.setBounds (controls.removeFromLeft (120));
    saveButton.setBounds (controls.removeFromRight (80));
    controls.removeFromRight (8);
    // Takes what the other controls leave, so it must come after them: at 980 wide, 662 go on the
    // left and 88 on the right, leaving 230.
    saveResultLabel.setBounds (controls);

    area.removeFromTop (8);
    table.setBounds (area);
}

void TrafficComponent::buttonClicked (juce::Button* button)
{
    if (button == &pauseButton)
    {
        rows.setPaused (pauseButton.getToggleState());
        pauseButton.setButtonText (rows.isPaused() ? "Resume" : "Pause");

        // Only a resume refreshes; a pause leaves the table as it stands.
        if (! rows.isPaused())
            rowsChanged();
    }

    if (button == &clearButton)
    {
        rows.clear();
        // The selection is kept by row number and would otherwise settle on whatever rows come
        // next under those numbers.
        table.deselectAllRows();
        rowsChanged();
    }

    if (button == &hideMetersToggle)
    {
        rows.setHidingMeterReports (hideMetersToggle.getToggleState());
        table.deselectAllRows();
        rowsChanged();
    }

    if (button == &saveButton)
        save();
}

void TrafficComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &filterEditor)
    {
        // Applied at each change of the text, without waiting for the return key.
        rows.setFilter (filterEditor.getText());
        table.deselectAllRows();
        rowsChanged();
    }
}

void TrafficComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &deviceFilterBox)
        return;

    const auto id = deviceFilterBox.getSelectedId();
    // Ids 0 and 1 give an empty name, which stands for no device filter.
    rows.setDeviceFilter (id >= 2 ? deviceNames[id - 2] : juce::String());
    table.deselectAllRows();
    rowsChanged();
}

bool TrafficComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The command modifier is Ctrl on Windows and Linux and Cmd on macOS. Returning true ends the
    // handling of the key; other keys travel on.
    if (key == juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0))
    {
        copySelectedRows();
        return true;
    }

    return false;
}

//==============================================================================
void TrafficComponent::save()
{
    // The rows as they are now: later arrivals do not sneak into the file.
    const auto text = rows.shownAsText();
    // Taken together with the text, so the message names the number of rows in the file even if
    // rows change while the dialog is open.
    const auto count = rows.getNumShown();

    // The last folder is unset before the first save and may have been deleted since; both cases
    // fall back to the documents folder.
    auto startFolder = lastSaveFolder.isDirectory() ? lastSaveFolder
                                                    : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    launchFileDialog ({ "Save the traffic as a text file", startFolder.getChildFile ("quorvel-traffic.txt"), "*.txt;*.log", saveDialogFlags },
                      [safeThis = juce::WeakReference<TrafficComponent> (this), text, count] (const juce::File& result)
                      {
                          // The component may be gone by the time the dialog answers, hence the
                          // weak reference. An empty file means the user cancelled, and the
                          // previous result stays on display.
                          if (safeThis == nullptr || result == juce::File())
                              return;

                          // Remembered even if the write then fails, so the next attempt starts in
                          // the same folder.
                          safeThis->lastSaveFolder = result.getParentDirectory();

                          // The text goes to a temporary file that then replaces the target, so a
                          // failed write leaves an existing file intact. The two false flags
                          // select UTF-8 instead of UTF-16.
                          if (result.replaceWithText (text, false, false, "\n"))
                              safeThis->saveResultLabel.setText ("Saved " + juce::String (count) + " rows to " + result.getFileName(),
                                                                 juce::dontSendNotification);
                          else
                              safeThis->saveResultLabel.setText ("Could not write " + result.getFullPathName(), juce::dontSendNotification);
                      });
}

//==============================================================================
int TrafficComponent::getNumRows()
{
    return rows.getNumShown();
}

void TrafficComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    TableStyle::paintRowBackground (g, row, selected);
}

// Painting and tooltips both use this, so a tooltip gives the full text of a cell that is cut off
// in the table.
juce::String TrafficComponent::cellText (const TrafficEvent& event, int column) const
{
    switch (column)
    {
        // Keeps what follows the first space; a text without a space would give an empty cell.
        case timeColumn: return TrafficEvent::timeText (event.time).fromFirstOccurrenceOf (" ", false, false);
        case directionColumn: return TrafficEvent::directionText (event.direction);
        case peerColumn: return event.peer;
        case deviceColumn: return event.device;
        case addressColumn: return event.address;
        case typesColumn: return event.types;
        case valuesColumn: return event.values;
        case reasonColumn: return TrafficEvent::reasonText (event.reason);
        default: break;
    }

    return {};
}

void TrafficComponent::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // The table holds its own row count between updates, so it can ask for a row that is no longer
    // shown.
    if (! juce::isPositiveAndBelow (row, rows.getNumShown()))
        return;

    const auto& event = rows.getShown (row);
    auto colour = juce::Colours::white;

    // Directions other than these two stay white.
    if (event.direction == TrafficEvent::Direction::fromDevice)
        colour = colours.green;
    else if (event.direction == TrafficEvent::Direction::dropped)
        colour = colours.pink;

    g.setColour (column == directionColumn || column == reasonColumn ? colour : juce::Colours::white);
    g.setFont (14.0f);
    // Leaves 4 pixels free on each side, so a column 50 wide has 42 for its text. The last
    // argument ends a text that is too long with an ellipsis.
    g.drawText (cellText (event, column), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

juce::String TrafficComponent::getCellTooltip (int row, int column)
{
    if (! juce::isPositiveAndBelow (row, rows.getNumShown()))
        return {};

    return cellText (rows.getShown (row), column);
}
