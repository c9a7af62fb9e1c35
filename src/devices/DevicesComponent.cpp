#include "devices/DevicesComponent.h"

#include "access/ReadingOrderTraverser.h"
#include "common/Ipv4Address.h"
#include "devices/DeviceRowText.h"
#include "look/TableStyle.h"
#include "presets/PresetManager.h"

namespace
{
    constexpr int rowHeight = 22;
    constexpr int margin = 10;
    constexpr int controlHeight = 26;
    constexpr int gap = 6;

    double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

DevicesComponent::DevicesComponent (DeviceFleet& fleetToShow, PresetManager& presetManager)
    : fleet (fleetToShow),
      presets (presetManager)
{
    addAndMakeVisible (table);
    table.setModel (this);
    table.setTitle ("Devices");
    table.setRowHeight (rowHeight);
    table.setMultipleSelectionEnabled (true);
    TableStyle::apply (table);

    auto& header = table.getHeader();
    const auto columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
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

    for (auto* caption : { &nameCaption, &addressCaption })
    {
        addAndMakeVisible (*caption);
        caption->setColour (juce::Label::textColourId, juce::Colours::white);
        caption->setJustificationType (juce::Justification::centredRight);
    }

    nameCaption.setText ("Name", juce::dontSendNotification);
    addressCaption.setText ("IP-Address", juce::dontSendNotification);
    nameCaption.attachToComponent (&nameEditor, false);
    addressCaption.attachToComponent (&addressEditor, false);

    for (auto* editor : { &nameEditor, &addressEditor })
    {
        addAndMakeVisible (*editor);
        editor->setColour (juce::TextEditor::backgroundColourId, colours.background);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, colours.green);
        editor->setSelectAllWhenFocused (true);
        editor->setEscapeAndReturnKeysConsumed (true);
    }

    nameEditor.setTitle ("Device name");
    nameEditor.setTooltip ("Letters, digits, \"-\" and \"_\"; Enter renames the selected device");
    nameEditor.setInputRestrictions (DeviceFleet::maxNameLength);
    nameEditor.onReturnKey = [this] { commitName(); };
    nameEditor.onFocusLost = [this] { commitName(); };
    nameEditor.onEscapeKey = [this] { showSelectedInEditors(); };

    addressEditor.setTitle ("Device IP-Address");
    addressEditor.setTooltip ("Enter gives the selected device this address");
    addressEditor.onReturnKey = [this] { commitAddress(); };
    addressEditor.onFocusLost = [this] { commitAddress(); };
    addressEditor.onEscapeKey = [this] { showSelectedInEditors(); };

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &addButton, "Add a device to the list" },
        { &removeButton, "Remove the selected devices from the list" },
        { &connectButton, "Connect the selected devices" },
        { &disconnectButton, "Disconnect the selected devices" },
        { &connectAllButton, "Connect every device that is not connected" },
        { &applyPresetButton, "Apply a preset to the selected devices" },
        { &takeAddressButton, "Give the selected device the static IP it was set to" },
    };

    for (const auto& [button, tip] : buttons)
    {
        addAndMakeVisible (*button);
        button->setTitle (button->getButtonText());
        button->setTooltip (tip);
        button->setColour (juce::TextButton::buttonColourId, colours.background);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button->addListener (this);
    }

    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (false);

    fleet.addListener (this);

    for (int i = 0; i < fleet.size(); ++i)
    {
        auto& link = fleet.getLink (i);
        link.addListener (this);

        // What a device met before the window was made.
        if (const auto code = link.getHealth().lastError; code != SUCCESS)
            noteError (link, code);
    }

    setSize (1200, 420);
    updateButtons();
    startTimer (refreshPeriodMs);
    keyboardAccess.attachToControls();
}

std::unique_ptr<juce::ComponentTraverser> DevicesComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrderTraverser> (*this);
}

DevicesComponent::~DevicesComponent()
{
    stopTimer();
    fleet.removeListener (this);

    for (int i = 0; i < fleet.size(); ++i)
        fleet.getLink (i).removeListener (this);

    nameEditor.onFocusLost = nullptr;
    addressEditor.onFocusLost = nullptr;

    for (auto* button : { &addButton, &removeButton, &connectButton, &disconnectButton, &connectAllButton,
                          &applyPresetButton, &takeAddressButton })
        button->removeListener (this);

    table.setModel (nullptr);
}

//==============================================================================
juce::Array<int> DevicesComponent::selectedRows() const
{
    juce::Array<int> rows;
    const auto selection = table.getSelectedRows();

    for (int i = 0; i < selection.size(); ++i)
        if (juce::isPositiveAndBelow (selection[i], fleet.size()))
            rows.add (selection[i]);

    return rows;
}

void DevicesComponent::selectRows (const juce::SparseSet<int>& rows)
{
    table.setSelectedRows (rows, juce::sendNotification); // (the list box tells its model for this value only)
}

void DevicesComponent::addDevice()
{
    if (errorHandler.handleError (fleet.add ({}, proposeAddress())))
        return;

    // The new row, ready for its real address.
    const auto row = fleet.size() - 1;
    table.selectRow (row);

    if (addressEditor.isShowing())
        addressEditor.grabKeyboardFocus();
}

// The next free address after the last row's, in the same /24; the device's
// default address when the last row has none.
juce::String DevicesComponent::proposeAddress() const
{
    auto base = Ipv4Address::canonical (fleet.getLink (fleet.size() - 1).getAddress().upToFirstOccurrenceOf ("/", false, false).trim());

    if (base.isEmpty())
        base = DefaultStates::DEFAULT_QUORVEL_IP;

    const auto prefix = base.upToLastOccurrenceOf (".", true, false);
    const auto last = base.fromLastOccurrenceOf (".", false, false).getIntValue();

    for (int step = 1; step < 255; ++step)
    {
        const auto candidate = prefix + juce::String ((last - 1 + step) % 254 + 1);

        if (fleet.indexOfAddress (candidate) < 0)
            return candidate;
    }

    return base; // the /24 is full: the list refuses it, with its reason
}

void DevicesComponent::removeSelected()
{
    auto rows = selectedRows();

    // From the bottom up, so the rows still to go keep their numbers.
    for (int i = rows.size(); --i >= 0;)
        if (errorHandler.handleError (fleet.remove (rows[i])))
            break;

    table.deselectAllRows();
}

void DevicesComponent::connectRow (int row)
{
    auto& link = fleet.getLink (row);

    if (link.isOpen())
        return;

    // The shown device connects as the main window's button does, and shows its errors there.
    if (actions.shownIndex != nullptr && row == actions.shownIndex() && actions.toggleShownConnection != nullptr)
    {
        actions.toggleShownConnection();
        return;
    }

    if (actions.useConnectionSettings != nullptr)
        actions.useConnectionSettings();

    notes.erase (&link);

    if (const auto code = fleet.connect (row); code != SUCCESS)
        noteError (link, code);
}

void DevicesComponent::disconnectRow (int row)
{
    auto& link = fleet.getLink (row);

    if (! link.isOpen())
        return;

    if (actions.shownIndex != nullptr && row == actions.shownIndex() && actions.toggleShownConnection != nullptr)
    {
        actions.toggleShownConnection();
        return;
    }

    if (const auto code = fleet.disconnect (row); code != SUCCESS)
        noteError (link, code);
}

void DevicesComponent::connectSelected()
{
    for (auto row : selectedRows())
        connectRow (row);

    updateButtons();
}

void DevicesComponent::disconnectSelected()
{
    for (auto row : selectedRows())
        disconnectRow (row);

    updateButtons();
}

void DevicesComponent::connectAll()
{
    for (int row = 0; row < fleet.size(); ++row)
        connectRow (row);

    updateButtons();
}

void DevicesComponent::offerAddress (const DeviceLink& link, const juce::String& newAddress)
{
    const auto address = newAddress.upToFirstOccurrenceOf ("/", false, false).trim();

    if (fleet.indexOf (&link) < 0 || ! Ipv4Address::isValid (address))
        return;

    notes[&link] = { "Static IP set to " + address + ": take it as the device's address?", false, address };
    table.repaint();
    updateButtons();
}

void DevicesComponent::takeOfferedAddress()
{
    for (auto row : selectedRows())
    {
        const auto& link = fleet.getLink (row);
        const auto found = notes.find (&link);

        if (found == notes.end() || found->second.offeredAddress.isEmpty())
            continue;

        if (errorHandler.handleError (fleet.setAddress (row, found->second.offeredAddress)))
            return;

        notes.erase (found);
    }

    showSelectedInEditors();
    table.repaint();
    updateButtons();
}

//==============================================================================
void DevicesComponent::choosePresetForSelected()
{
    juce::PopupMenu menu;
    const auto& list = presets.presetHolder;

    for (int i = 0; i < list.getNumChildren(); ++i)
    {
        if (PresetManager::isCommandEntry (i))
            continue;

        if (i == PresetManager::firstUserPresetIndex || i == PresetManager::linePresetIndex)
            menu.addSeparator();

        menu.addItem (i + 1, list.getChild (i).getType().toString());
    }

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&applyPresetButton),
                        [safeThis = juce::WeakReference<DevicesComponent> (this)] (int chosen)
                        {
                            if (safeThis != nullptr && chosen > 0)
                                safeThis->applyPresetToSelected (chosen - 1);
                        });
}

void DevicesComponent::applyPresetToSelected (int presetIndex)
{
    const auto preset = presets.presetHolder.getChild (presetIndex);

    if (! preset.isValid() || PresetManager::isCommandEntry (presetIndex))
        return;

    const auto name = preset.getType().toString();
    auto anyApplied = false;

    for (auto row : selectedRows())
    {
        auto& link = fleet.getLink (row);
        const auto outcome = DevicePresets::apply (preset, link);
        anyApplied = anyApplied || outcome == DevicePresets::Outcome::applied;
        notes[&link] = { outcome == DevicePresets::Outcome::applied ? "Applied: " + name
                                                                    : "Refused: " + refusalText (outcome),
                         outcome != DevicePresets::Outcome::applied, {} };
    }

    if (anyApplied && actions.presetApplied != nullptr)
        actions.presetApplied (presetIndex);

    table.repaint();
    updateButtons();
}

juce::String DevicesComponent::refusalText (DevicePresets::Outcome outcome) const
{
    switch (outcome)
    {
        case DevicePresets::Outcome::notConnected: return "Connection to quorvel required.";
        case DevicePresets::Outcome::tooOld: return shortErrorText (PRESET_VERSION_UNSUPPORTED);
        case DevicePresets::Outcome::otherLevelMode: return shortErrorText (PRESET_LEVEL_MODE_MISMATCH);
        case DevicePresets::Outcome::applied: break;
    }

    return {};
}

// The first line of the code's message, as the error window would show it.
juce::String DevicesComponent::shortErrorText (ErrorCode code) const
{
    return errorHandler.getErrorText (code).fromFirstOccurrenceOf (ErrorHandler::errorPrefix, false, false)
                                           .upToFirstOccurrenceOf ("\n", false, false)
                                           .trim();
}

void DevicesComponent::noteError (const DeviceLink& link, ErrorCode code)
{
    notes[&link] = { "Error: " + shortErrorText (code), true, {} };
    table.repaint();
}

juce::String DevicesComponent::getNote (int row) const
{
    if (! juce::isPositiveAndBelow (row, fleet.size()))
        return {};

    const auto found = notes.find (&fleet.getLink (row));
    return found != notes.end() ? found->second.text : juce::String();
}

juce::String DevicesComponent::getOfferedAddress (int row) const
{
    if (! juce::isPositiveAndBelow (row, fleet.size()))
        return {};

    const auto found = notes.find (&fleet.getLink (row));
    return found != notes.end() ? found->second.offeredAddress : juce::String();
}

//==============================================================================
void DevicesComponent::showSelectedInEditors()
{
    const auto rows = selectedRows();
    const auto one = rows.size() == 1;

    nameEditor.setEnabled (one);
    addressEditor.setEnabled (one);
    nameEditor.setText (one ? fleet.getLink (rows[0]).getName() : juce::String(), false);
    addressEditor.setText (one ? fleet.getLink (rows[0]).getAddress() : juce::String(), false);
}

void DevicesComponent::commitName()
{
    const auto rows = selectedRows();

    if (rows.size() != 1 || nameEditor.getText() == fleet.getLink (rows[0]).getName())
        return;

    // The refused name goes back to the one the device has.
    if (errorHandler.handleError (fleet.rename (rows[0], nameEditor.getText())))
        showSelectedInEditors();
}

void DevicesComponent::commitAddress()
{
    const auto rows = selectedRows();

    if (rows.size() != 1)
        return;

    const auto text = addressEditor.getText().trim();

    if (text == fleet.getLink (rows[0]).getAddress())
        return;

    if (errorHandler.handleError (Ipv4Address::check (text, true))
        || errorHandler.handleError (fleet.setAddress (rows[0], text)))
        showSelectedInEditors();
}

void DevicesComponent::updateButtons()
{
    const auto rows = selectedRows();
    auto anyOpen = false, anyClosed = false, anyOffer = false;

    for (auto row : rows)
    {
        const auto open = fleet.getLink (row).isOpen();
        anyOpen = anyOpen || open;
        anyClosed = anyClosed || ! open;
        anyOffer = anyOffer || getOfferedAddress (row).isNotEmpty();
    }

    removeButton.setEnabled (! rows.isEmpty());
    connectButton.setEnabled (anyClosed);
    disconnectButton.setEnabled (anyOpen);
    applyPresetButton.setEnabled (! rows.isEmpty());
    takeAddressButton.setEnabled (anyOffer);
    addButton.setEnabled (fleet.size() < DeviceFleet::maxDevices);
}

void DevicesComponent::contentChanged()
{
    table.updateContent();
    showSelectedInEditors();
    updateButtons();
    table.repaint();
}

//==============================================================================
void DevicesComponent::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
        addDevice();
    else if (button == &removeButton)
        removeSelected();
    else if (button == &connectButton)
        connectSelected();
    else if (button == &disconnectButton)
        disconnectSelected();
    else if (button == &connectAllButton)
        connectAll();
    else if (button == &applyPresetButton)
        choosePresetForSelected();
    else if (button == &takeAddressButton)
        takeOfferedAddress();
}

void DevicesComponent::timerCallback()
{
    if (! isShowing())
        return;

    // The times and shares move by themselves.
    table.repaint();
    updateButtons();
}

void DevicesComponent::fleetDeviceAdded (int index)
{
    fleet.getLink (index).addListener (this);
    contentChanged();
}

void DevicesComponent::fleetDeviceRemoving (int index)
{
    auto& link = fleet.getLink (index);
    link.removeListener (this);
    notes.erase (&link);
}

void DevicesComponent::fleetDeviceRemoved (int)
{
    contentChanged();
}

void DevicesComponent::fleetDeviceChanged (int)
{
    showSelectedInEditors();
    table.repaint();
}

void DevicesComponent::linkStatusChanged (DeviceLink&)
{
    table.repaint();
    updateButtons();
}

void DevicesComponent::linkCameUp (DeviceLink& link, bool)
{
    // An error the device met is over once it answers again.
    if (const auto found = notes.find (&link); found != notes.end() && found->second.isError
                                                && found->second.text.startsWith ("Error: "))
        notes.erase (found);

    table.repaint();
}

void DevicesComponent::linkErrorReported (DeviceLink& link, ErrorCode code, bool)
{
    noteError (link, code);
}

//==============================================================================
void DevicesComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours.background);
}

void DevicesComponent::resized()
{
    auto area = getLocalBounds().reduced (margin);

    auto buttonRow = area.removeFromBottom (controlHeight);
    area.removeFromBottom (gap);
    auto editRow = area.removeFromBottom (controlHeight);
    area.removeFromBottom (gap);
    table.setBounds (area);

    // Captions sit left of their fields.
    editRow.removeFromLeft (80);
    nameEditor.setBounds (editRow.removeFromLeft (160));
    editRow.removeFromLeft (90);
    addressEditor.setBounds (editRow.removeFromLeft (160));
    editRow.removeFromLeft (gap);
    takeAddressButton.setBounds (editRow.removeFromLeft (140));
    nameCaption.setBounds (nameEditor.getBounds().withX (nameEditor.getX() - 80).withWidth (76));
    addressCaption.setBounds (addressEditor.getBounds().withX (addressEditor.getX() - 90).withWidth (86));

    for (auto* button : { &addButton, &removeButton, &connectButton, &disconnectButton, &connectAllButton })
    {
        button->setBounds (buttonRow.removeFromLeft (button == &connectAllButton ? 100 : 90));
        buttonRow.removeFromLeft (gap);
    }

    applyPresetButton.setBounds (buttonRow.removeFromRight (130));
}

//==============================================================================
int DevicesComponent::getNumRows()
{
    return fleet.size();
}

juce::String DevicesComponent::getCellText (int row, int column) const
{
    if (! juce::isPositiveAndBelow (row, fleet.size()))
        return {};

    const auto& link = fleet.getLink (row);

    switch (column)
    {
        case numberColumn: return juce::String (row + 1);
        case nameColumn: return link.getName();
        case addressColumn: return link.getAddress();
        case statusColumn: return actions.statusText != nullptr ? actions.statusText (link) : juce::String();
        case speechColumn: return (bool) link.oscInterface.quorvelStates[QuorvelStatePropertyIds::SPEECH_DETECTED] ? "Speech" : "";
        case clippingColumn: return (int) link.oscInterface.quorvelStates[QuorvelStatePropertyIds::CLIPPING_DETECTED] == 1 ? "Clip" : "";
        case levelColumn: return DeviceRowText::levelMode (link);
        case phantomColumn: return DeviceRowText::phantomPower (link);
        case lastAnswerColumn: return DeviceRowText::lastAnswer (link.getHealth(), now());
        case roundTripColumn: return DeviceRowText::roundTrip (link.getHealth());
        case unansweredColumn: return DeviceRowText::unanswered (link.getHealth(), link.isOpen());
        case noteColumn: return getNote (row);
        default: break;
    }

    return {};
}

void DevicesComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    TableStyle::paintRowBackground (g, row, selected);
}

void DevicesComponent::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, fleet.size()))
        return;

    if (column == speechColumn || column == clippingColumn)
    {
        // An LED as in the main window: lit green on speech, red on clipping.
        const auto lit = getCellText (row, column).isNotEmpty();
        const auto colour = column == speechColumn ? colours.lawnGreen : colours.red;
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
        colour = getNote (row).startsWith ("Applied") ? colours.green
               : getOfferedAddress (row).isNotEmpty() ? juce::Colours::white
                                                      : colours.pink;

    const auto shown = actions.shownIndex != nullptr && actions.shownIndex() == row;
    g.setColour (colour);
    g.setFont (juce::Font (14.0f, shown && column == nameColumn ? juce::Font::bold : juce::Font::plain));
    g.drawText (getCellText (row, column), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

juce::String DevicesComponent::getCellTooltip (int row, int column)
{
    if (column == speechColumn)
        return getCellText (row, column).isNotEmpty() ? "Speech detected" : "No speech";

    if (column == clippingColumn)
        return getCellText (row, column).isNotEmpty() ? "Clipping" : "No clipping";

    return getCellText (row, column);
}

void DevicesComponent::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

void DevicesComponent::returnKeyPressed (int lastRowSelected)
{
    if (juce::isPositiveAndBelow (lastRowSelected, fleet.size()) && actions.showDevice != nullptr)
    {
        actions.showDevice (lastRowSelected);
        table.repaint();
    }
}

void DevicesComponent::selectedRowsChanged (int)
{
    showSelectedInEditors();
    updateButtons();
}
