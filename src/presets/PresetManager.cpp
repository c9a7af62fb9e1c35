/*
 * Keeps the presets behind the combo box and moves them between the list, the device's values and
 * XML files. presetHolder is the master list: one child tree per entry, named by its type,
 * starting with the factory presets and two command entries. Saving runs from savePreset through
 * the folder dialog, locationChosen and writeAndList; loading runs from loadPresetFromXml through
 * presetFileChosen and listLoadedPreset. Either path can stop at a question, whose arguments wait
 * in the pending members until buttonClicked gets the answer. Box positions stand for child
 * positions, so box and list have to be kept in step.
 */
#include "presets/PresetManager.h"

#include "link/DeviceSettings.h"
#include "presets/PresetCheck.h"
#include "presets/PresetFile.h"

namespace
{
    // No space, dot or path separator, since the name becomes a file name and an XML element name.
    // "New Preset" and "Load Preset..." hold spaces, so no user preset can take a command entry's
    // name; of the factory names only "Podcast" and "Church" pass.
    const juce::String presetNameCharacters { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-" };
} // namespace

// Added to the text in the box only. The tree keeps the plain name, so lookups by name still find
// the entry.
const juce::String PresetManager::unreadableMark { " (unreadable)" };

PresetManager::PresetManager()
    : overwriteAlertWindow (std::make_unique<CustomAlertWindow> (OK_CANCEL)),
      replaceAlertWindow (std::make_unique<CustomAlertWindow> (OK_CANCEL))
{
    // The order is part of the logic: fillPresetBox sets its separators by index, and further
    // presets are appended after these nine entries, so the first one appended gets index 9.
    presetHolder.appendChild (createFactoryPreset ("Default Mic Preset", "3.0", "9.0", "1", "0", "0.28", "155.0", "0"), nullptr);
    presetHolder.appendChild (createFactoryPreset ("Dynamic Mic", "3.0", "9.0", "1", "0", "0.23", "160.0", "0"), nullptr);
    presetHolder.appendChild (createFactoryPreset ("Condenser Mic", "3.0", "6.0", "0", "1", "0.28", "155.0", "0"), nullptr);
    presetHolder.appendChild (createFactoryPreset ("Wireless Mic", "3.0", "6.0", "0", "0", "0.28", "155.0", "0"), nullptr);
    presetHolder.appendChild (createFactoryPreset ("Podcast", "3.0", "12.0", "2", "1", "0.15", "100.0", "0"), nullptr);
    presetHolder.appendChild (createFactoryPreset ("Church", "3.0", "6.0", "0", "0", "0.33", "130.0", "0"), nullptr);
    presetHolder.appendChild (createFactoryPreset ("Default Line Preset", "-2.0", "2.0", "1", "0", "0.28", "155.0", "1"), nullptr);
    presetHolder.appendChild (juce::ValueTree ("New Preset"), nullptr);
    presetHolder.appendChild (juce::ValueTree ("Load Preset..."), nullptr);

    // For a setting that is staged first, this maps the staged name to the name of the active
    // value; capturePresetValues uses it to see whether the device has reported that value.
    for (const auto& setting : DeviceSettings::all())
        if (setting.route == DeviceSettings::Route::staged)
            guiToStateIds.set (setting.name, setting.activeName);

    launchFileDialog = FileDialog::nativeLauncher (fileChooser);

    overwriteAlertWindow->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
    overwriteAlertWindow->okButton.addListener (this);
    overwriteAlertWindow->cancelButton.addListener (this);
    overwriteAlertWindow->setMessage ("WARNING: \n\nA preset with this name already exists. \nDo you want to overwrite the existing preset?");
    overwriteAlertWindow->okButton.setButtonText ("Overwrite");
    overwriteAlertWindow->cancelButton.setButtonText ("Cancel");

    replaceAlertWindow->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
    replaceAlertWindow->okButton.addListener (this);
    replaceAlertWindow->cancelButton.addListener (this);
    replaceAlertWindow->setMessage ("A preset with this name is already in the list. Replace it with the file?");
    replaceAlertWindow->okButton.setButtonText ("Replace");
    replaceAlertWindow->cancelButton.setButtonText ("Cancel");
}

PresetManager::~PresetManager()
{
    overwriteAlertWindow->cancelButton.removeListener (this);
    overwriteAlertWindow->okButton.removeListener (this);
    overwriteAlertWindow->okDontShowAgainButton.removeListener (this);
    replaceAlertWindow->cancelButton.removeListener (this);
    replaceAlertWindow->okButton.removeListener (this);
}

juce::ValueTree PresetManager::createPresetTemplate (juce::String name)
{
    juce::ValueTree preset (name);

    // The properties set here decide what a preset covers: capturePresetValues goes through the
    // properties a preset already has and adds no others.
    for (const auto& setting : DeviceSettings::all())
        if (setting.inPresets)
            preset.setProperty (juce::Identifier (setting.name), setting.presetDefault, nullptr);

    return preset;
}

// The values all have the same type, so the compiler does not notice a swapped pair. They are
// text, as attributes read from a file are. "Podcast" gets a gain range of 3.0 to 12.0, pre-amp
// option 2, phantom power on, strength 0.15, low cut 100.0 and mic level. Settings without a
// parameter keep the template's default.
juce::ValueTree PresetManager::createFactoryPreset (juce::String name,
                                                    juce::String adaptiveGainMin,
                                                    juce::String adaptiveGainMax,
                                                    juce::String preAmpState,
                                                    juce::String phantomPowerState,
                                                    juce::String denoiserStrength,
                                                    juce::String lowCutFrequency,
                                                    juce::String lineLevelModeActive)
{
    auto preset = createPresetTemplate (name);
    preset.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN, adaptiveGainMin, nullptr);
    preset.setProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX, adaptiveGainMax, nullptr);
    preset.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, preAmpState, nullptr);
    preset.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, phantomPowerState, nullptr);
    preset.setProperty (QuorvelStatePropertyIds::DENOISER_STRENGTH, denoiserStrength, nullptr);
    preset.setProperty (QuorvelStatePropertyIds::LOW_CUT_FREQUENCY, lowCutFrequency, nullptr);
    preset.setProperty (QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE, lineLevelModeActive, nullptr);
    return preset;
}

juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;

    for (const auto& preset : presetHolder)
        names.add (preset.getType().toString());

    return names;
}

ErrorCode PresetManager::isValidPresetName (juce::String name) const
{
    // The empty name is caught first, because containsOnly accepts an empty string. "Vocal_2"
    // passes, "Vocal 2" fails on the space, and "2Vocal" fails on its first digit, which an XML
    // element name cannot start with.
    if (name.isEmpty())
        return PRESET_NAME_EMPTY;

    if (! name.containsOnly (presetNameCharacters))
        return PRESET_NAME_INVALID_CHARACTERS;

    if (juce::CharacterFunctions::isDigit (name[0]))
        return PRESET_NAME_INVALID_CHARACTERS;

    return SUCCESS;
}

// Corrects lastPresetDirectory itself, not just the returned value. The test for an absolute path
// comes first because juce::File expects one. A root is recognised by being its own parent, and a
// path to a file becomes its folder. A folder that does not exist is returned as it stands.
juce::File PresetManager::getLastOpenedPresetDirectory()
{
    // A relative path means nothing here, and a whole drive is no preset
    // folder ("/", "C:\"); treat them like no folder at all.
    if (! juce::File::isAbsolutePath (lastPresetDirectory)
        || juce::File (lastPresetDirectory).getParentDirectory() == juce::File (lastPresetDirectory))
        lastPresetDirectory = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    else if (juce::File (lastPresetDirectory).existsAsFile())
        lastPresetDirectory = juce::File (lastPresetDirectory).getParentDirectory().getFullPathName();

    return juce::File (lastPresetDirectory);
}

void PresetManager::setLastOpenedPresetDirectory (const juce::String& path)
{
    lastPresetDirectory = path;

    if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        lastPresetDirectory = juce::File (path).getParentDirectory().getFullPathName();
}

void PresetManager::capturePresetValues (juce::ValueTree& preset, const juce::ValueTree& guiComponents, const juce::ValueTree& quorvelStates)
{
    // Collected in a separate tree because copyPropertiesFrom also removes what its source does
    // not have. A setting the device has not reported thus drops out of the preset; writing in
    // place would leave its old value looking like a captured one. The preset keeps its own name.
    juce::ValueTree captured ("tmp");

    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto id = preset.getPropertyName (i);

        if (guiToStateIds.contains (id.toString()))
        {
            // A staged setting counts only once the device has reported the real one.
            if (quorvelStates.hasProperty (juce::Identifier (guiToStateIds[id.toString()])))
                captured.setProperty (id, guiComponents.getProperty (id), nullptr);
        }
        else if (quorvelStates.hasProperty (id))
        {
            captured.setProperty (id, quorvelStates.getProperty (id), nullptr);
        }
    }

    preset.copyPropertiesFrom (captured, nullptr);
}

void PresetManager::fillPresetBox (juce::ComboBox& presetBox) const
{
    presetBox.clear (juce::dontSendNotification);

    for (int i = 0; i < presetHolder.getNumChildren(); ++i)
    {
        const auto unreadable = isUnreadable (i);
        // Ids are index + 1 because a ComboBox uses 0 for no selection: child 0 gets id 1.
        // Separators do not count as items, so item index and child index stay equal.
        presetBox.addItem (presetHolder.getChild (i).getType().toString() + (unreadable ? unreadableMark : juce::String()), i + 1);

        if (unreadable)
            presetBox.setItemEnabled (i + 1, false);

        if (i == linePresetIndex - 1 || i == linePresetIndex || i == loadPresetIndex)
            presetBox.addSeparator();
    }
}

void PresetManager::savePreset (const juce::ValueTree& preset, juce::String name, juce::ComboBox& presetBox, bool overwrite)
{
    // The name becomes a file name: an unchecked one could point anywhere.
    if (errorHandler.handleError (isValidPresetName (name)))
    {
        presetBox.setSelectedItemIndex (-1, juce::dontSendNotification);
        return;
    }

    if (! overwrite && getPresetNames().contains (name))
    {
        askBeforeOverwriting (preset, name, presetBox, {});
        return;
    }

    const auto startFolder = getLastOpenedPresetDirectory();

    // The user has agreed to replace the file the question was about.
    if (overwrite && pendingFilePath.isNotEmpty() && juce::File (pendingFilePath).existsAsFile())
    {
        // Copied before the path is cleared, so the answer counts for one write only. If the file
        // has gone since the question, the folder dialog below opens instead.
        const juce::File target (pendingFilePath);
        pendingFilePath.clear();
        writeAndList (preset, name, presetBox, target, true);
        return;
    }

    pendingFilePath.clear();

    // The preset joins the list only once its file is written, so a cancelled
    // dialog or a failed write leaves list and box as they were.
    launchFileDialog ({ "Select a location for your preset file", startFolder, "*.xml", folderDialogFlags },
                      [weakThis = juce::WeakReference<PresetManager> (this),
                       preset,
                       name,
                       box = juce::Component::SafePointer<juce::ComboBox> (&presetBox),
                       overwrite] (const juce::File& result)
                      {
                          // The dialog answers later, when the manager or the box may be gone;
                          // their references turn null then. The captured preset shares its data
                          // with the caller's tree, so changes made to that tree in between are
                          // saved too.
                          if (weakThis != nullptr)
                              weakThis->locationChosen (preset, name, box, overwrite, result);
                      });
}

void PresetManager::loadPresetFromXml (juce::ComboBox& presetBox)
{
    launchFileDialog ({ "Select your preset file to load", getLastOpenedPresetDirectory(), "*.xml", openDialogFlags },
                      [weakThis = juce::WeakReference<PresetManager> (this),
                       box = juce::Component::SafePointer<juce::ComboBox> (&presetBox)] (const juce::File& result)
                      {
                          if (weakThis != nullptr)
                              weakThis->presetFileChosen (box, result);
                      });
}

void PresetManager::buttonClicked (juce::Button* button)
{
    if (button == &overwriteAlertWindow->okButton)
    {
        if (auto* box = pendingComboBox.getComponent())
            savePreset (pendingPreset, pendingPresetName, *box, true);
    }

    if (button == &overwriteAlertWindow->cancelButton)
    {
        // Nothing was listed yet; only a question asked after the folder dialog
        // leaves the typed name in the box to be cleared.
        if (pendingFilePath.isNotEmpty())
            if (auto* box = pendingComboBox.getComponent())
                box->setSelectedItemIndex (-1, juce::dontSendNotification);

        pendingFilePath.clear();
    }

    if (button == &replaceAlertWindow->okButton)
    {
        if (auto* box = pendingLoadBox.getComponent())
            listLoadedPreset (pendingLoadedPreset, pendingLoadedFile, *box);
    }

    if (button == &replaceAlertWindow->cancelButton)
    {
        if (auto* box = pendingLoadBox.getComponent())
            box->setSelectedItemIndex (-1, juce::dontSendNotification);
    }
}

void PresetManager::askBeforeOverwriting (const juce::ValueTree& preset, const juce::String& name,
                                          juce::ComboBox& presetBox, const juce::String& filePath)
{
    // There is room for one question: a new one replaces the arguments of the last. An empty
    // filePath means the name is already listed; a filled one names the file in the chosen folder
    // that would be replaced.
    pendingPreset = preset;
    pendingPresetName = name;
    pendingComboBox = &presetBox;
    pendingFilePath = filePath;

    overwriteAlertWindow->showOrBringToFront();
}

void PresetManager::locationChosen (const juce::ValueTree& preset, const juce::String& name,
                                    juce::Component::SafePointer<juce::ComboBox> box, bool overwrite, const juce::File& result)
{
    // A cancelled dialog hands over an empty File. A picked file stands for its folder, and the
    // folder is remembered even when the box has gone.
    const bool chosen = result != juce::File() && result.exists();
    const auto folder = result.isDirectory() ? result : result.getParentDirectory();

    if (chosen)
        lastPresetDirectory = folder.getFullPathName();

    // Without the box there is nothing left to show the preset in.
    auto* presetBox = box.getComponent();

    if (presetBox == nullptr)
        return;

    if (! chosen)
    {
        presetBox->setSelectedItemIndex (-1, juce::dontSendNotification);
        return;
    }

    // savePreset has checked the name, which therefore has no dots or separators, and the target
    // lies directly in the folder: "Vocal" becomes Vocal.xml there.
    const auto target = folder.getChildFile (name + ".xml");

    if (target.exists() && ! overwrite)
    {
        askBeforeOverwriting (preset, name, *presetBox, target.getFullPathName());
        return;
    }

    writeAndList (preset, name, *presetBox, target, false);
}

void PresetManager::presetFileChosen (juce::Component::SafePointer<juce::ComboBox> box, const juce::File& result)
{
    auto* presetBox = box.getComponent();

    if (presetBox == nullptr)
        return;

    // Every way out that adds nothing clears the selection, so that
    // "Load Preset..." can be chosen again at once.
    if (result == juce::File() || ! result.existsAsFile())
    {
        presetBox->setSelectedItemIndex (-1, juce::dontSendNotification);
        return;
    }

    lastPresetDirectory = result.getParentDirectory().getFullPathName();

    // The file's name counts, not that of the element in it. "Vocal 2.xml" is refused for its
    // space before it is opened.
    const auto name = result.getFileNameWithoutExtension();

    if (errorHandler.handleError (isValidPresetName (name)))
    {
        presetBox->setSelectedItemIndex (-1, juce::dontSendNotification);
        return;
    }

    // Nothing of a file reaches the list, the window or the device before all of it is checked.
    const auto checked = PresetCheck::readFile (result);

    if (! checked.passed())
    {
        refuseFile (result, checked.problem, *presetBox);
        return;
    }

    const auto& preset = checked.preset;

    // Listed under the file's name everywhere (list, box, name checks), also
    // when the file was renamed after it was written.
    juce::ValueTree listed (name);
    listed.copyPropertiesAndChildrenFrom (preset, nullptr);

    // The user's own file must stay reachable: a listed name is replaced, if the user agrees.
    if (indexOfPresetNamed (name) >= 0)
    {
        // The list stays untouched until buttonClicked gets the answer; only then does
        // listLoadedPreset run with these three.
        pendingLoadedPreset = listed;
        pendingLoadedFile = result.getFullPathName();
        pendingLoadBox = presetBox;

        if (replaceAlertWindow->isVisible())
            replaceAlertWindow->toFront (true);
        else
            replaceAlertWindow->setVisible (true);

        return;
    }

    listLoadedPreset (listed, result.getFullPathName(), *presetBox);
}

void PresetManager::refuseFile (const juce::File& file, const juce::String& problem, juce::ComboBox& presetBox)
{
    errorHandler.handleError (PRESET_FILE_REFUSED, file.getFileName() + ": " + problem);

    // The same file already listed stays, but cannot be chosen until it loads again.
    const auto name = file.getFileNameWithoutExtension();

    // The path is compared too: a bad Vocal.xml from one folder must not block a good "Vocal" that
    // was loaded from another. The entry keeps its values; only the mark is set.
    if (userPresetFiles.contains (name) && juce::File (userPresetFiles[name]) == file && indexOfPresetNamed (name) >= 0)
    {
        setUnreadable (name, true);
        fillPresetBox (presetBox);
    }

    presetBox.setSelectedItemIndex (-1, juce::dontSendNotification);
}

void PresetManager::setUnreadable (const juce::String& name, bool unreadable)
{
    if (unreadable)
        unreadablePresets.addIfNotAlreadyThere (name);
    else
        unreadablePresets.removeString (name);
}

bool PresetManager::isUnreadable (int index) const
{
    if (index < 0 || index >= presetHolder.getNumChildren() || isCommandEntry (index))
        return false;

    return unreadablePresets.contains (presetHolder.getChild (index).getType().toString());
}

void PresetManager::reportUnreadablePresets()
{
    // restoreUserPresetFiles only collects the failures; this reports them once, since the text is
    // cleared below. With three bad files the message names the first and says that 2 more cannot
    // be used.
    if (unreadableAtStart.isEmpty())
        return;

    auto detail = unreadableAtStart;

    if (unreadableAtStartCount > 1)
        detail << "\n" << (unreadableAtStartCount - 1) << " more remembered preset files can not be used either.";

    unreadableAtStart.clear();
    errorHandler.handleError (PRESET_FILE_REFUSED, detail);
}

void PresetManager::listLoadedPreset (const juce::ValueTree& preset, const juce::String& filePath, juce::ComboBox& presetBox)
{
    const auto name = preset.getType().toString();
    // List and mark must be up to date before fillPresetBox reads them: an entry still marked
    // would be added disabled.
    const auto index = listInPlaceOrAppend (preset, name);
    userPresetFiles.set (name, filePath);
    setUnreadable (name, false);

    // Selected with notification, so that the header applies it at once.
    fillPresetBox (presetBox);
    presetBox.setSelectedItemIndex (index, juce::sendNotification);
}

int PresetManager::listInPlaceOrAppend (const juce::ValueTree& preset, const juce::String& name)
{
    // A factory entry is replaced in the list only; the factory table stays as it is.
    const auto index = indexOfPresetNamed (name);

    if (index < 0)
    {
        presetHolder.appendChild (preset, nullptr);
        return presetHolder.getNumChildren() - 1;
    }

    // Removing and adding at the same index leaves the other entries' positions, and with them
    // their box ids, unchanged.
    presetHolder.removeChild (index, nullptr);
    presetHolder.addChild (preset, index, nullptr);
    return index;
}

juce::StringArray PresetManager::getUserPresetFiles() const
{
    juce::StringArray paths;

    // Walks the list, not the map, so the paths come out in list order and restoring them appends
    // in that order. Factory entries count only if a file has replaced them; unreadable entries
    // keep their path.
    for (const auto& preset : presetHolder)
    {
        const auto name = preset.getType().toString();

        if (userPresetFiles.contains (name))
            paths.add (userPresetFiles[name]);
    }

    return paths;
}

// Relative paths, missing files and bad names are skipped without a message and get no entry in
// userPresetFiles. If two paths share a file name, the later one takes the earlier one's place,
// provided it passes the check. No box is touched here, so one already filled needs fillPresetBox
// afterwards.
void PresetManager::restoreUserPresetFiles (const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);
        const auto name = file.getFileNameWithoutExtension();

        if (! file.existsAsFile() || isValidPresetName (name) != SUCCESS)
            continue;

        const auto checked = PresetCheck::readFile (file);

        if (! checked.passed())
        {
            if (unreadableAtStartCount++ == 0)
                unreadableAtStart = file.getFileName() + ": " + checked.problem;

            // A factory entry of that name stays as it is, usable; the file is not kept.
            if (indexOfPresetNamed (name) >= 0)
                continue;
        }

        // A remembered file that fails the check keeps its place, empty and
        // marked, so that the user sees it and can mend and load it again.
        juce::ValueTree listed (name);

        if (checked.passed())
            listed.copyPropertiesAndChildrenFrom (checked.preset, nullptr);

        listInPlaceOrAppend (listed, name);
        // Set for a failed file too: getUserPresetFiles goes on returning its path, and refuseFile
        // can recognise it.
        userPresetFiles.set (name, file.getFullPathName());
        setUnreadable (name, ! checked.passed());
    }
}

void PresetManager::writeAndList (const juce::ValueTree& preset, const juce::String& name,
                                  juce::ComboBox& presetBox, const juce::File& target, bool rebuildBox)
{
    // The file comes first: a failed write returns before list, paths or marks change.
    if (! PresetFile::write (preset, target))
    {
        errorHandler.handleError (PRESET_SAVE_FAILED);
        presetBox.setSelectedItemIndex (-1, juce::dontSendNotification);
        return;
    }

    // A preset of the same name is replaced where it stands, so no other entry
    // moves and every item keeps pointing at its own preset.
    auto index = presetHolder.indexOf (preset);

    // indexOf finds only this very tree, not an equal copy; a preset made anew under a listed name
    // is found by its name.
    if (index < 0)
        index = indexOfPresetNamed (name);

    if (index >= 0)
    {
        presetHolder.removeChild (index, nullptr);
        presetHolder.addChild (preset, index, nullptr);
        rebuildBox = true;
    }
    else
    {
        presetHolder.appendChild (preset, nullptr);
        index = presetHolder.getNumChildren() - 1;
    }

    userPresetFiles.set (name, target.getFullPathName());
    setUnreadable (name, false);

    // A replaced entry needs the rebuild because its old item may carry the unreadable mark and be
    // disabled.
    if (rebuildBox)
    {
        fillPresetBox (presetBox);
        presetBox.setSelectedItemIndex (index, juce::dontSendNotification);
    }
    else
    {
        // With nine items in the box the new one gets id 10 and position 9, the preset's index in
        // the list. That holds only while the box had as many items as the list before the preset
        // was added.
        presetBox.addItem (name, presetBox.getNumItems() + 1);
    }
}

int PresetManager::indexOfPresetNamed (const juce::String& name) const
{
    // Gives -1 for a name that is not listed. Case counts, so "podcast" does not match "Podcast".
    return getPresetNames().indexOf (name);
}
