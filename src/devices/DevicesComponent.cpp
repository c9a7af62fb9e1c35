/*
 * Turns selections, clicks and typed text into calls on FleetActions, and turns fleet and link
 * callbacks into repaints of the table. What a row shows is read live from the links and from the
 * notes that this component and FleetActions both write, so most handlers only repaint and let the
 * table model ask again. The constructor registers with the fleet and with each link already in
 * it; later links are picked up and let go in the fleet callbacks, and the destructor undoes what
 * is left. Errors from editing the list go to the error handler, while connection errors end up as
 * row notes.
 */
#include "devices/DevicesComponent.h"

#include "access/ReadingOrderTraverser.h"
#include "look/TableStyle.h"
#include "presets/PresetManager.h"

namespace
{
    constexpr int rowHeight = 22;
    constexpr int margin = 10;
    constexpr int controlHeight = 26;
    constexpr int gap = 6;
} // namespace

DevicesComponent::DevicesComponent (DeviceFleet& fleetToShow, PresetManager& presetManager)
    : fleet (fleetToShow),
      presets (presetManager)
{
    addAndMakeVisible (table);
    table.setModel (&tableModel);
    table.setTitle ("Devices");
    table.setRowHeight (rowHeight);
    table.setMultipleSelectionEnabled (true);
    TableStyle::apply (table);
    DevicesTableModel::addColumns (table.getHeader());

    // The owner fills in the actions after construction, so they are tested at the moment of the
    // call. The repaint moves the bold name to the row that is now shown.
    tableModel.onRowChosen = [this] (int row)
    {
        if (actions.showDevice != nullptr)
        {
            actions.showDevice (row);
            table.repaint();
        }
    };

    // Every change of selection passes through here, whether by mouse, keyboard or selectRow,
    // which keeps the fields and buttons in step with the table.
    tableModel.onSelectionChanged = [this]
    {
        showSelectedInEditors();
        updateButtons();
    };

    for (auto* caption : { &nameCaption, &addressCaption })
    {
        addAndMakeVisible (*caption);
        caption->setColour (juce::Label::textColourId, juce::Colours::white);
        caption->setJustificationType (juce::Justification::centredRight);
    }

    nameCaption.setText ("Name", juce::dontSendNotification);
    addressCaption.setText ("IP-Address", juce::dontSendNotification);
    // Attaching with false makes JUCE place the caption above its field whenever the field moves;
    // resized() then puts it on the left.
    nameCaption.attachToComponent (&nameEditor, false);
    addressCaption.attachToComponent (&addressEditor, false);

    for (auto* editor : { &nameEditor, &addressEditor })
    {
        addAndMakeVisible (*editor);
        editor->setColour (juce::TextEditor::backgroundColourId, colours.background);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, colours.green);
        // Selecting all on focus lets a typed address replace the proposed one straight after
        // addDevice().
        editor->setSelectAllWhenFocused (true);
        editor->setEscapeAndReturnKeysConsumed (true);
    }

    nameEditor.setTitle ("Device name");
    nameEditor.setTooltip ("Letters, digits, \"-\" and \"_\"; Enter renames the selected device");
    // Only the length is limited while typing. Characters are not filtered here; the list's answer
    // in commitName() decides.
    nameEditor.setInputRestrictions (DeviceFleet::maxNameLength);
    nameEditor.onReturnKey = [this] { commitName(); };
    // Enter commits and leaving the field commits again. The second call finds the text equal to
    // the device's name and does nothing.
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

    // As a focus container this component is asked for its own traverser, so Tab follows
    // createKeyboardFocusTraverser(). The component itself is not a stop on the way.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (false);

    fleet.addListener (this);

    // The fleet may already hold devices, and fleetDeviceAdded() only reports those that come
    // later, so the existing links are joined by hand.
    for (int i = 0; i < fleet.size(); ++i)
    {
        auto& link = fleet.getLink (i);
        link.addListener (this);

        // What a device met before the window was made.
        if (const auto code = link.getHealth().lastError; code != SUCCESS)
            notes.noteError (link, code);
    }

    // Setting the size runs resized() at once, so the children have their places before the window
    // takes its own size from this component.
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

    // The editors are declared before fleetActions and so outlive it. An editor that lost focus
    // while being destroyed would otherwise commit through an object that is already gone.
    nameEditor.onFocusLost = nullptr;
    addressEditor.onFocusLost = nullptr;

    for (auto* button : { &addButton, &removeButton, &connectButton, &disconnectButton, &connectAllButton,
                          &applyPresetButton, &takeAddressButton })
        button->removeListener (this);

    // The model is declared after the table and is destroyed first, so the table must let go of it
    // here.
    table.setModel (nullptr);
}

//==============================================================================
juce::Array<int> DevicesComponent::selectedRows() const
{
    // The table's selection can briefly lag behind the fleet, for example after a removal and
    // before updateContent(), so rows past the end are dropped. The result is in ascending order,
    // which FleetActions::remove() relies on.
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
    if (errorHandler.handleError (fleetActions.add()))
        return;

    // The new row, ready for its real address.
    const auto row = fleet.size() - 1;
    // Selecting the row comes before the focus: the selection callback enables the address field
    // and fills in the proposed address. A disabled field could not take the keyboard.
    table.selectRow (row);

    if (addressEditor.isShowing())
        addressEditor.grabKeyboardFocus();
}

void DevicesComponent::removeSelected()
{
    // The selection is cleared whether or not the removal succeeded, because the same row numbers
    // may now stand for other devices.
    errorHandler.handleError (fleetActions.remove (selectedRows()));
    table.deselectAllRows();
}

void DevicesComponent::connectSelected()
{
    // No error comes back from here. A row that fails gets a note, which the repaint brings up.
    fleetActions.connect (selectedRows());
    table.repaint();
    updateButtons();
}

void DevicesComponent::disconnectSelected()
{
    fleetActions.disconnect (selectedRows());
    table.repaint();
    updateButtons();
}

void DevicesComponent::connectAll()
{
    fleetActions.connectAll();
    table.repaint();
    updateButtons();
}

void DevicesComponent::offerAddress (const DeviceLink& link, const juce::String& newAddress)
{
    // False means that the link is not in the list or that the text is no valid address; nothing
    // changed, so nothing is redrawn.
    if (! fleetActions.offerAddress (link, newAddress))
        return;

    table.repaint();
    updateButtons();
}

void DevicesComponent::takeOfferedAddress()
{
    if (errorHandler.handleError (fleetActions.takeOfferedAddresses (selectedRows())))
        return;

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

        // The item id is the preset's index plus one, because the menu reports 0 when it is
        // dismissed. Skipped command entries do not shift the ids: index 5 is always id 6 and
        // comes back as 5.
        menu.addItem (i + 1, list.getChild (i).getType().toString());
    }

    // The menu answers later, when this component may be gone, hence the weak reference. The rows
    // are read when a preset is chosen, not when the menu opens.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&applyPresetButton),
                        [safeThis = juce::WeakReference<DevicesComponent> (this)] (int chosen)
                        {
                            if (safeThis != nullptr && chosen > 0)
                                safeThis->applyPresetToSelected (chosen - 1);
                        });
}

void DevicesComponent::applyPresetToSelected (int presetIndex)
{
    // An index outside the list gives an invalid tree, which the next check turns away together
    // with the command entries.
    const auto preset = presets.presetHolder.getChild (presetIndex);

    if (! preset.isValid() || PresetManager::isCommandEntry (presetIndex))
        return;

    // The preset is sent to the rows first; the owner hears of it only if at least one row took
    // it. Rows that refused it still get their note.
    if (fleetActions.applyPreset (preset, selectedRows()) && actions.presetApplied != nullptr)
        actions.presetApplied (presetIndex);

    table.repaint();
    updateButtons();
}

// The first line of the code's message, as the error window would show it.
juce::String DevicesComponent::shortErrorText (ErrorCode code) const
{
    // A text without the prefix gives an empty string; one without a line break is kept to its
    // end.
    return errorHandler.getErrorText (code).fromFirstOccurrenceOf (ErrorHandler::errorPrefix, false, false)
                                           .upToFirstOccurrenceOf ("\n", false, false)
                                           .trim();
}

//==============================================================================
void DevicesComponent::showSelectedInEditors()
{
    // The fields work on exactly one row; with none or several selected they are emptied and
    // disabled. Escape also comes here, so this is what throws away unfinished typing. The texts
    // are set without a change message.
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
    if (errorHandler.handleError (fleetActions.rename (rows[0], nameEditor.getText())))
        showSelectedInEditors();
}

void DevicesComponent::commitAddress()
{
    const auto rows = selectedRows();

    if (rows.size() != 1)
        return;

    // Trimming comes before the comparison, so stray spaces around an unchanged address do not
    // count as an edit.
    const auto text = addressEditor.getText().trim();

    if (text == fleet.getLink (rows[0]).getAddress())
        return;

    // Putting the old address back after a refusal also keeps the next loss of focus from sending
    // the refused text again.
    if (errorHandler.handleError (fleetActions.setAddress (rows[0], text)))
        showSelectedInEditors();
}

void DevicesComponent::updateButtons()
{
    const auto rows = selectedRows();
    auto anyOpen = false, anyClosed = false, anyOffer = false;

    // With an open and a closed row selected, both Connect and Disconnect are enabled;
    // FleetActions skips the rows that are already in the wanted state. An empty selection leaves
    // all three flags false.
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
    // This goes first: the list box rereads the number of rows and drops selected rows past the
    // end, so the fields and buttons below see the new selection.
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
    // The timer keeps running while the window is hidden, but then does no work. When showing, the
    // table is redrawn four times a second.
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
    // The index still leads to the link at this point, so this is the place to stop listening and
    // drop its note. The table is updated in fleetDeviceRemoved(), once the fleet has shrunk.
    auto& link = fleet.getLink (index);
    link.removeListener (this);
    notes.forget (link);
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
    notes.errorIsOver (link);
    table.repaint();
}

void DevicesComponent::linkErrorReported (DeviceLink& link, ErrorCode code, bool)
{
    // The error goes into the row's note and no error window opens, so a device failing in the
    // background does not interrupt the user.
    notes.noteError (link, code);
    table.repaint();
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
    // The table takes whatever the two rows at the bottom leave. At the initial height of 420 that
    // is 420 - 20 - 26 - 6 - 26 - 6 = 336 pixels.
    table.setBounds (area);

    // Captions sit left of their fields.
    editRow.removeFromLeft (80);
    nameEditor.setBounds (editRow.removeFromLeft (160));
    editRow.removeFromLeft (90);
    addressEditor.setBounds (editRow.removeFromLeft (160));
    editRow.removeFromLeft (gap);
    takeAddressButton.setBounds (editRow.removeFromLeft (140));
    // The captions must be placed after the fields, since moving a field sends its attached
    // caption above it. The name field starts at 10 + 80 = 90, so its caption runs from 10 to 86
    // and leaves a gap of 4.
    nameCaption.setBounds (nameEditor.getBounds().withX (nameEditor.getX() - 80).withWidth (76));
    addressCaption.setBounds (addressEditor.getBounds().withX (addressEditor.getX() - 90).withWidth (86));

    for (auto* button : { &addButton, &removeButton, &connectButton, &disconnectButton, &connectAllButton })
    {
        button->setBounds (buttonRow.removeFromLeft (button == &connectAllButton ? 100 : 90));
        buttonRow.removeFromLeft (gap);
    }

    applyPresetButton.setBounds (buttonRow.removeFromRight (130));
}
