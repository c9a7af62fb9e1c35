#pragma once

#include "access/KeyboardAccess.h"
#include "alerts/ErrorHandler.h"
#include "devices/DeviceNotes.h"
#include "devices/DevicesTableModel.h"
#include "devices/FleetActions.h"
#include "devices/MainWindowActions.h"
#include "link/DeviceFleet.h"
#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManager;

// The Devices window's content: a table with a row per device of the list,
// the fields that name and address the selected row, and the buttons that act
// on the selected rows. Enter or a double-click on a row shows that device in
// the main window. It reads the links and the list; what only the main window
// can do (show a device, connect the device it shows) it asks of its owner.
class DevicesComponent : public juce::Component,
                         private juce::Button::Listener,
                         private juce::Timer,
                         private DeviceFleet::Listener,
                         private DeviceLink::Listener
{
public:
    using Actions = MainWindowActions;

    DevicesComponent (DeviceFleet& fleet, PresetManager& presetManager);
    ~DevicesComponent() override;

    Actions actions;

    //==========================================================================
    // What the buttons do, on the rows selected in the table.
    void addDevice();
    void removeSelected();
    void connectSelected();
    void disconnectSelected();
    void connectAll();
    void takeOfferedAddress();

    // Opens the list of presets; the chosen one goes to the selected rows.
    void choosePresetForSelected();

    // Applies a preset of the manager's list (by its index) to each selected
    // row; each row then notes whether it was applied and why not.
    void applyPresetToSelected (int presetIndex);

    // "Set As Static IP" reached the device: its row offers to take the address.
    void offerAddress (const DeviceLink& link, const juce::String& newAddress);

    // The row's note: the result of the last preset, an error the device met,
    // or an address on offer. Empty when there is nothing to tell.
    juce::String getNote (int row) const { return notes.getText (row); }
    juce::String getOfferedAddress (int row) const { return notes.getOfferedAddress (row); }

    // The text of a cell as the table shows it (DevicesTableModel's columns).
    juce::String getCellText (int row, int column) const { return tableModel.getCellText (row, column); }

    void selectRows (const juce::SparseSet<int>& rows);

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Tab walks the controls in reading order.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    juce::TableListBox table;
    juce::Label nameCaption, addressCaption;
    juce::TextEditor nameEditor, addressEditor;
    juce::TextButton addButton { "Add" };
    juce::TextButton removeButton { "Remove" };
    juce::TextButton connectButton { "Connect" };
    juce::TextButton disconnectButton { "Disconnect" };
    juce::TextButton connectAllButton { "Connect all" };
    juce::TextButton applyPresetButton { "Apply preset..." };
    juce::TextButton takeAddressButton { "Take new address" };
    ErrorHandler errorHandler;
    KeyboardAccess keyboardAccess { *this }; // Space and Enter on buttons, the focus ring

    static constexpr int refreshPeriodMs = 250;

private:
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    void fleetDeviceAdded (int index) override;
    void fleetDeviceRemoving (int index) override;
    void fleetDeviceRemoved (int index) override;
    void fleetDeviceChanged (int index) override;

    void linkStatusChanged (DeviceLink&) override;
    void linkCameUp (DeviceLink&, bool) override;
    void linkErrorReported (DeviceLink& link, ErrorCode code, bool byItself) override;

    juce::String shortErrorText (ErrorCode code) const;
    juce::Array<int> selectedRows() const;
    void showSelectedInEditors();
    void commitName();
    void commitAddress();
    void updateButtons();
    void contentChanged();

    DeviceFleet& fleet;
    PresetManager& presets;
    DeviceNotes notes { fleet, [this] (ErrorCode code) { return shortErrorText (code); } };
    FleetActions fleetActions { fleet, notes, actions };
    DevicesTableModel tableModel { fleet, notes, actions };
    GuiColours colours;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DevicesComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesComponent)
};
