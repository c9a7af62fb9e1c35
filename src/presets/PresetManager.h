#pragma once

#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "alerts/FileDialog.h"
#include "link/StateIdentifiers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Keeps the preset list (the factory presets, the two command entries and the
// user's presets), saves presets to XML files and loads them back. The header's
// combo box shows the list: item index i is always child i of presetHolder.
class PresetManager : public juce::Button::Listener
{
public:
    using FileDialogRequest = FileDialog::Request;
    using FileDialogResult = FileDialog::Result;
    using FileDialogLauncher = FileDialog::Launcher;

    static constexpr int folderDialogFlags = FileDialog::folderFlags;
    static constexpr int openDialogFlags = FileDialog::openFlags;

    // The list by index: the factory presets (the default mic preset first, the
    // line preset last), the two command entries, then the user's presets.
    static constexpr int linePresetIndex = 6;
    static constexpr int newPresetIndex = 7;  // "New Preset": saves the settings under a new name
    static constexpr int loadPresetIndex = 8; // "Load Preset...": lists a preset file
    static constexpr int firstUserPresetIndex = 9;

    // The factory presets that bring the notice that they are only suggestions:
    // all but the default mic preset.
    static constexpr int firstNoticedFactoryPresetIndex = 1;
    static constexpr int lastNoticedFactoryPresetIndex = linePresetIndex;

    static bool bringsFactoryNotice (int index)
    {
        return index >= firstNoticedFactoryPresetIndex && index <= lastNoticedFactoryPresetIndex;
    }

    // The command entries are no presets.
    static bool isCommandEntry (int index) { return index == newPresetIndex || index == loadPresetIndex; }

    PresetManager();
    ~PresetManager() override;

    static juce::ValueTree createPresetTemplate (juce::String name);
    static juce::ValueTree createFactoryPreset (juce::String name,
                                                juce::String adaptiveGainMin,
                                                juce::String adaptiveGainMax,
                                                juce::String preAmpState,
                                                juce::String phantomPowerState,
                                                juce::String denoiserStrength,
                                                juce::String lowCutFrequency,
                                                juce::String lineLevelModeActive);

    juce::StringArray getPresetNames() const;
    ErrorCode isValidPresetName (juce::String name) const;

    // The folder the dialogs start in; also normalises lastPresetDirectory.
    juce::File getLastOpenedPresetDirectory();

    // Restores the remembered folder from the settings: a path naming a file
    // stands for that file's folder, anything else is kept as it is.
    void setLastOpenedPresetDirectory (const juce::String& path);

    void savePreset (const juce::ValueTree& preset, juce::String name, juce::ComboBox& presetBox, bool overwrite);
    void loadPresetFromXml (juce::ComboBox& presetBox);
    void capturePresetValues (juce::ValueTree& preset, const juce::ValueTree& guiComponents, const juce::ValueTree& quorvelStates);

    // Clears the box and adds one item per list entry (ID = index + 1), with
    // separators after the factory presets, the line preset and the command entries.
    void fillPresetBox (juce::ComboBox& presetBox) const;

    void buttonClicked (juce::Button* button) override;

    // The files of the presets saved or loaded, in list order, and the way back
    // at start-up: each file is listed again, in the place of an entry of the
    // same name or at the end; a file that is gone is left out, and one that no
    // longer passes the preset check stays, marked unreadable.
    juce::StringArray getUserPresetFiles() const;
    void restoreUserPresetFiles (const juce::StringArray& paths);

    // A listed preset whose file was refused (at start-up, or when it was loaded
    // again): it stays in the list and in the remembered files, cannot be
    // chosen, and reads " (unreadable)" until its file loads again.
    bool isUnreadable (int index) const;
    static const juce::String unreadableMark;

    // Tells the user, once, about remembered files that could not be listed as
    // presets at start-up (the first of them, with its first bad value).
    void reportUnreadablePresets();

    juce::ValueTree presetHolder { "PresetHolder" };
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String lastPresetDirectory;
    ErrorHandler errorHandler;
    std::unique_ptr<CustomAlertWindow> overwriteAlertWindow;
    juce::ValueTree pendingPreset;
    juce::String pendingPresetName;
    juce::Component::SafePointer<juce::ComboBox> pendingComboBox;
    juce::String pendingFilePath;
    juce::HashMap<juce::String, juce::String> guiToStateIds;

    // Asked when a loaded file's name is already in the list.
    std::unique_ptr<CustomAlertWindow> replaceAlertWindow;
    juce::ValueTree pendingLoadedPreset;
    juce::String pendingLoadedFile;
    juce::Component::SafePointer<juce::ComboBox> pendingLoadBox;

    // Opens a file dialog. By default the native chooser, launched asynchronously;
    // tests put a function here that answers at once.
    FileDialogLauncher launchFileDialog;

private:
    void askBeforeOverwriting (const juce::ValueTree& preset, const juce::String& name,
                               juce::ComboBox& presetBox, const juce::String& filePath);
    void locationChosen (const juce::ValueTree& preset, const juce::String& name,
                         juce::Component::SafePointer<juce::ComboBox> box, bool overwrite, const juce::File& result);
    void presetFileChosen (juce::Component::SafePointer<juce::ComboBox> box, const juce::File& result);
    void writeAndList (const juce::ValueTree& preset, const juce::String& name,
                       juce::ComboBox& presetBox, const juce::File& target, bool rebuildBox);
    int indexOfPresetNamed (const juce::String& name) const;
    int listInPlaceOrAppend (const juce::ValueTree& preset, const juce::String& name);
    void listLoadedPreset (const juce::ValueTree& preset, const juce::String& filePath, juce::ComboBox& presetBox);

    void refuseFile (const juce::File& file, const juce::String& problem, juce::ComboBox& presetBox);
    void setUnreadable (const juce::String& name, bool unreadable);

    juce::HashMap<juce::String, juce::String> userPresetFiles; // preset name -> its file
    juce::StringArray unreadablePresets;                       // names whose file was refused
    juce::String unreadableAtStart;                            // the first such file and why, for the report
    int unreadableAtStartCount = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
