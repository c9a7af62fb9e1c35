#pragma once

#include "alerts/FileDialog.h"
#include "look/GuiColours.h"
#include "look/HoverTooltip.h"
#include "traffic/TrafficCounters.h"
#include "traffic/TrafficRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The traffic window's content: the counters, the controls and the table of
// the latest events. It is fed on the message thread; it never reads the link.
class TrafficComponent : public juce::Component,
                         public juce::TableListBoxModel,
                         public juce::Button::Listener,
                         public juce::TextEditor::Listener,
                         public juce::ComboBox::Listener,
                         public juce::KeyListener
{
public:
    TrafficComponent();
    ~TrafficComponent() override;

    // The newest events, and how many before them never reached the window.
    void addEvents (std::vector<TrafficEvent>&& events, juce::uint64 skipped = 0);
    void setCounters (const TrafficCounters& counters);

    // The names the device filter offers, in list order (after "All devices").
    void setDeviceNames (const juce::StringArray& names);

    // Copies the selected rows to the clipboard, one line each.
    void copySelectedRows();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::String getCellTooltip (int row, int column) override;

    enum Column
    {
        timeColumn = 1,
        directionColumn,
        peerColumn,
        addressColumn,
        typesColumn,
        valuesColumn,
        reasonColumn,
        deviceColumn
    };

    juce::Label countersLabel;
    juce::Label dropsLabel;
    juce::TextButton pauseButton { "Pause" };
    juce::TextButton clearButton { "Clear" };
    juce::TextEditor filterEditor;
    juce::ComboBox deviceFilterBox;
    juce::ToggleButton hideMetersToggle { "Hide meters" };
    juce::TextButton saveButton { "Save..." };
    juce::Label saveResultLabel;
    juce::TableListBox table;
    TrafficRows rows;

    // Opens the save dialog: the native chooser by default, a stand-in in tests.
    FileDialog::Launcher launchFileDialog;
    std::unique_ptr<juce::FileChooser> fileChooser;

    static constexpr int saveDialogFlags = FileDialog::saveFlags;

private:
    void rowsChanged();
    void save();
    juce::String cellText (const TrafficEvent& event, int column) const;

    GuiColours colours;
    juce::StringArray deviceNames;
    HoverTooltip tooltips;
    juce::File lastSaveFolder;
    bool followNewest = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TrafficComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrafficComponent)
};
