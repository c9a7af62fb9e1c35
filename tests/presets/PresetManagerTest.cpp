/*
 * Tests the preset list and the dialogs around it: what a fresh list holds, how names and folders
 * are judged, what is captured from the device, and how saving, overwriting, loading and restoring
 * change list, combo box and files. The plain tests use a PresetManager alone. The others use a
 * fixture that joins a manager, a box filled from it, a temporary folder and fake file dialogs.
 * There a save or load call first leaves a request, the test answers it or clicks a question, and
 * then the outcome is checked. The rule behind most checks is that box and list agree on every
 * index, and that nothing is listed until its file has been written or read.
 */
#include "TestHelpers.h"
#include "presets/PresetFile.h"
#include "presets/PresetManager.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace PresetTestSupport;

namespace
{
    namespace Q = QuorvelStatePropertyIds;
    namespace G = GuiComponentPropertyIds;

    // The position is the index used throughout: 0 to 5 are microphone presets, 6 is the line
    // preset, 7 and 8 are commands. The first preset a user adds therefore lands at 9.
    const juce::StringArray initialNames { "Default Mic Preset", "Dynamic Mic", "Condenser Mic", "Wireless Mic", "Podcast",
                                           "Church", "Default Line Preset", "New Preset", "Load Preset..." };

    // Entries 0 to 7 are values and 8 to 21 are bypass flags. The template test splits its loops
    // at 8, so a new name has to go into the right group and the loop bounds have to follow.
    const juce::StringArray templateOrder { "GraphicEqGains", "AdaptiveGainMax", "AdaptiveGainMin", "ApplyPreAmpState",
                                            "ApplyPhantomPowerState", "DenoiserStrength", "LowCutFrequencyInHz",
                                            "LineLevelModeActive", "GraphicEqBypassed", "AdaptiveGainBypassed",
                                            "CompressorBypassed", "LimiterBypassed", "HiLoCutBypassed", "DeEsserBypassed",
                                            "DenoiserBypassed", "GainRampBypassed", "MasterVolumeBypassed",
                                            "BreakAttenuationBypassed", "NoiseGateBypassed", "FeedbackSuppressorBypassed",
                                            "VocalEqBypassed", "OutputPadBypassed" };

    // Gives the names in stored order, so comparing the result checks order and completeness at
    // once.
    juce::StringArray propertyNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());

        return names;
    }

    // A root directory is its own parent in JUCE, which is what ends the loop. The file is taken
    // by value because it is replaced at each step up.
    juce::File rootOf (juce::File file)
    {
        while (file.getParentDirectory() != file)
            file = file.getParentDirectory();

        return file;
    }

    // Compared with the label's text exactly, including the spaces before the line breaks.
    const juce::String overwriteQuestion ("WARNING: \n\nA preset with this name already exists. \nDo you want to overwrite the existing preset?");
    const juce::String saveFailedText ("ERROR: \n \nCould not save the preset file. \nCheck that the folder exists and that you may write to it. \n");

    // A manager whose dialogs the test answers, the header's box, and a folder.
    class PresetManagerDialogs : public ::testing::Test
    {
    protected:
        // The box has to be filled before any test, since the checks compare its items with the
        // list. Setting the folder makes dialogs start in the temporary folder and not in the
        // user's documents.
        PresetManagerDialogs()
        {
            manager.fillPresetBox (box);
            manager.lastPresetDirectory = temp.folder.getFullPathName();
        }

        // Only the denoiser value varies between calls. Tests use it as a mark to tell which
        // version of a preset ended up in the list or in a file. It is text, so "0.5" is read back
        // from the file as the same "0.5".
        juce::ValueTree makePreset (const juce::String& name, const juce::String& denoiser = "0.5")
        {
            return PresetManager::createFactoryPreset (name, "3.0", "9.0", "1", "0", denoiser, "155.0", "0");
        }

        juce::File fileFor (const juce::String& name) const { return temp.folder.getChildFile (name + ".xml"); }

        // Builds the paths from names alone and doesn't look at the disk, so it can also name
        // files that do not exist.
        juce::StringArray pathsOf (std::initializer_list<const char*> names) const
        {
            juce::StringArray paths;

            for (const auto* name : names)
                paths.add (fileFor (name).getFullPathName());

            return paths;
        }

        // Types a name into the box as the header does before it saves.
        void typeName (const juce::String& name) { box.setText (name, juce::dontSendNotification); }

        // One window serves both overwrite questions: the one asked before the folder dialog, for
        // a listed name, and the one asked after it, for an existing file.
        CustomAlertWindow& question() { return *manager.overwriteAlertWindow; }

        // The order of these members matters. The dialogs need a finished manager, and since
        // members are destroyed in reverse order, the box goes first and the folder outlives
        // everything that may still refer to it.
        ScopedTempFolder temp;
        PresetManager manager;
        FakeFileDialogs dialogs { manager };
        juce::ComboBox box;
    };
} // namespace

TEST (PresetManager, FreshListHasTheNineEntriesInOrder)
{
    PresetManager manager;

    EXPECT_EQ (manager.getPresetNames(), initialNames);
    EXPECT_EQ (manager.presetHolder.getType().toString(), "PresetHolder");
    // The two commands, "New Preset" and "Load Preset...", sit in the list like presets but hold
    // no values.
    EXPECT_EQ (manager.presetHolder.getChild (7).getNumProperties(), 0);
    EXPECT_EQ (manager.presetHolder.getChild (8).getNumProperties(), 0);

    juce::ComboBox box;
    manager.fillPresetBox (box);
    // "--" stands for a separator. Separators take no item index, so "Default Line Preset" has
    // index 6 in box and list although it is the eighth row of the menu. The last separator is
    // there before any user preset follows it.
    EXPECT_EQ (menuLayout (box), juce::StringArray ({ "Default Mic Preset", "Dynamic Mic", "Condenser Mic", "Wireless Mic",
                                                      "Podcast", "Church", "--", "Default Line Preset", "--", "New Preset",
                                                      "Load Preset...", "--" }));
    EXPECT_TRUE (boxMatchesList (box, manager));
}

TEST (PresetManager, TemplateHasTheTwentyTwoPropertiesInOrder)
{
    const auto preset = PresetManager::createPresetTemplate ("Stage_1");

    EXPECT_EQ (preset.getType().toString(), "Stage_1");
    EXPECT_EQ (propertyNames (preset), templateOrder);
    EXPECT_EQ (preset.getNumChildren(), 0);

    EXPECT_EQ (preset.getProperty (Q::GRAPHIC_EQ_GAINS), juce::var ("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));

    // Placeholders for values are the text "0", while those for the bypass flags below are the
    // number 0.0. A comparison that ignored the type would miss a mix-up.
    for (int i = 1; i < 8; ++i)
    {
        SCOPED_TRACE (templateOrder[i]);
        EXPECT_TRUE (preset.getProperty (templateOrder[i]).isString());
        EXPECT_EQ (preset.getProperty (templateOrder[i]).toString(), "0");
    }

    for (int i = 8; i < 22; ++i)
    {
        SCOPED_TRACE (templateOrder[i]);
        EXPECT_TRUE (preset.getProperty (templateOrder[i]).isDouble());
        EXPECT_EQ ((double) preset.getProperty (templateOrder[i]), 0.0);
    }
}

TEST (PresetManager, FactoryPresetsCarryTheirTable)
{
    struct Row
    {
        const char* name;
        const char* gainMin;
        const char* gainMax;
        const char* preAmp;
        const char* phantom;
        const char* denoiser;
        const char* lowCut;
        const char* lineMode;
    };

    // Each row is in the argument order of createFactoryPreset, which takes the minimum gain
    // before the maximum. The stored property order is the other way round, so swapped arguments
    // would show up here.
    const Row table[] = {
        { "Default Mic Preset", "3.0", "9.0", "1", "0", "0.28", "155.0", "0" },
        { "Dynamic Mic", "3.0", "9.0", "1", "0", "0.23", "160.0", "0" },
        { "Condenser Mic", "3.0", "6.0", "0", "1", "0.28", "155.0", "0" },
        { "Wireless Mic", "3.0", "6.0", "0", "0", "0.28", "155.0", "0" },
        { "Podcast", "3.0", "12.0", "2", "1", "0.15", "100.0", "0" },
        { "Church", "3.0", "6.0", "0", "0", "0.33", "130.0", "0" },
        { "Default Line Preset", "-2.0", "2.0", "1", "0", "0.28", "155.0", "1" },
    };

    PresetManager manager;

    // Seven presets carry values. Indices 7 and 8 are the commands and are left out.
    for (int i = 0; i < 7; ++i)
    {
        const auto& row = table[i];
        const auto preset = manager.presetHolder.getChild (i);
        SCOPED_TRACE (row.name);

        EXPECT_EQ (preset.getType().toString(), row.name);
        EXPECT_EQ (propertyNames (preset), templateOrder);
        EXPECT_EQ (preset.getProperty (Q::ADAPTIVE_GAIN_MIN), juce::var (row.gainMin));
        EXPECT_EQ (preset.getProperty (Q::ADAPTIVE_GAIN_MAX), juce::var (row.gainMax));
        // A preset keeps pre-amp and phantom power under the property names of the GUI tree, not
        // under the device's own state names.
        EXPECT_EQ (preset.getProperty (G::PRE_AMP_GUI_STATE), juce::var (row.preAmp));
        EXPECT_EQ (preset.getProperty (G::PHANTOM_POWER_GUI_STATE), juce::var (row.phantom));
        EXPECT_EQ (preset.getProperty (Q::DENOISER_STRENGTH), juce::var (row.denoiser));
        EXPECT_EQ (preset.getProperty (Q::LOW_CUT_FREQUENCY), juce::var (row.lowCut));
        EXPECT_EQ (preset.getProperty (Q::LINE_LEVEL_MODE_ACTIVE), juce::var (row.lineMode));
        EXPECT_TRUE (preset.getProperty (Q::LINE_LEVEL_MODE_ACTIVE).isString());

        // The rest stays as in the template: a flat equaliser, nothing bypassed.
        const auto blank = PresetManager::createPresetTemplate (row.name);
        // Four properties stand for the rest. The comparison includes the type, so a flag stored
        // as the text "0" in place of the double 0.0 would fail.
        for (const auto& id : { Q::GRAPHIC_EQ_GAINS, Q::BYPASS_GRAPHIC_EQ, Q::BYPASS_OUTPUT_PAD, Q::BYPASS_NOISE_GATE })
            EXPECT_TRUE (preset.getProperty (id).equalsWithSameType (blank.getProperty (id)));
    }
}

TEST (PresetManager, NameRule)
{
    // A digit is refused in first place only: "1abc" fails and "a1_-B" passes. The letter in the
    // third row is valid UTF-8 but not ASCII, so "letters" means A to Z in either case. An empty
    // name has its own code, apart from invalid characters.
    const struct
    {
        juce::String name;
        ErrorCode expected;
    } cases[] = {
        { "", PRESET_NAME_EMPTY },
        { "My Preset", PRESET_NAME_INVALID_CHARACTERS },
        { juce::String (juce::CharPointer_UTF8 ("B\xc3\xbchne")), PRESET_NAME_INVALID_CHARACTERS },
        { "1abc", PRESET_NAME_INVALID_CHARACTERS },
        { "9", PRESET_NAME_INVALID_CHARACTERS },
        { "../etc", PRESET_NAME_INVALID_CHARACTERS },
        { "a/b", PRESET_NAME_INVALID_CHARACTERS },
        { "a.xml", PRESET_NAME_INVALID_CHARACTERS },
        { "a1_-B", SUCCESS },
        { "_1", SUCCESS },
        { "-x", SUCCESS },
        { "Church", SUCCESS }, // the rule does not look at the list
    };

    PresetManager manager;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (manager.isValidPresetName (c.name), c.expected);
    }
}

TEST (PresetManager, RememberedFolderRules)
{
    ScopedTempFolder temp;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // A file, not a folder: two of the checks below expect it to be replaced by the folder that
    // holds it.
    const auto existingFile = temp.folder.getChildFile ("Stage.xml");
    ASSERT_TRUE (existingFile.create().wasOk());
    // Two levels are missing, and the path is still expected back unchanged, so the manager
    // neither creates it nor climbs to a parent that exists.
    const auto missing = temp.folder.getChildFile ("gone").getChildFile ("deeper");

    const struct
    {
        const char* label;
        juce::String stored;
        juce::File expected;
    } cases[] = {
        { "nothing remembered", "", documents },
        { "a root", rootOf (temp.folder).getFullPathName(), documents },
        { "relative text", "presets/mine", documents },
        { "an existing folder", temp.folder.getFullPathName(), temp.folder },
        { "an existing file", existingFile.getFullPathName(), temp.folder },
        { "a missing path", missing.getFullPathName(), missing },
    };

    PresetManager manager;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Set directly because the setter does its own conversion and would turn the file row into
        // a folder before the getter sees it.
        manager.lastPresetDirectory = c.stored;
        EXPECT_EQ (manager.getLastOpenedPresetDirectory(), c.expected);
        // Asking for the folder also stores the answer. Empty or relative text, for example, is
        // replaced by the documents folder, so this check has to come after the call above.
        EXPECT_EQ (manager.lastPresetDirectory, c.expected.getFullPathName());
    }

    // Restoring from the settings: a file stands for its folder, anything else is kept.
    manager.setLastOpenedPresetDirectory (existingFile.getFullPathName());
    EXPECT_EQ (manager.lastPresetDirectory, temp.folder.getFullPathName());
    manager.setLastOpenedPresetDirectory (missing.getFullPathName());
    EXPECT_EQ (manager.lastPresetDirectory, missing.getFullPathName());
}

TEST (PresetManager, CaptureTakesOnlyWhatTheDeviceHasReported)
{
    PresetManager manager;
    juce::ValueTree device ("QuorvelStates");
    juce::ValueTree gui ("GuiComponents");

    device.setProperty (Q::DENOISER_STRENGTH, 0.4, nullptr);
    device.setProperty (Q::BYPASS_LIMITER, 1, nullptr);
    device.setProperty (Q::PRE_AMP_STATE, 2, nullptr);
    // Zero is a reported value. It has to stay in the preset, unlike a property the device has not
    // sent at all.
    device.setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);
    // The device knows it but the template does not, so it must not be added to the preset.
    device.setProperty (Q::SPEECH_DETECTED, 1, nullptr);
    // Staged values: the pre-amp one counts (the device reported its own), the
    // phantom power one does not (no PhantomPowerState yet).
    gui.setProperty (G::PRE_AMP_GUI_STATE, 1.0, nullptr);
    gui.setProperty (G::PHANTOM_POWER_GUI_STATE, 1, nullptr);
    // A device value under a staged name is not what the preset means.
    device.setProperty (G::PHANTOM_POWER_GUI_STATE, 1, nullptr);

    auto preset = PresetManager::createPresetTemplate ("Stage");
    manager.capturePresetValues (preset, gui, device);

    // Of the template's 22 properties the capture removes 18. The four that stay keep the
    // template's order, not the order in which the device tree received them.
    EXPECT_EQ (propertyNames (preset), juce::StringArray ({ "ApplyPreAmpState", "DenoiserStrength", "LineLevelModeActive", "LimiterBypassed" }));
    // This is the staged 1.0 and not the device's 2. Types survive the capture: doubles stay
    // doubles and ints stay ints.
    EXPECT_TRUE (preset.getProperty (G::PRE_AMP_GUI_STATE).equalsWithSameType (1.0));
    EXPECT_TRUE (preset.getProperty (Q::DENOISER_STRENGTH).equalsWithSameType (0.4));
    EXPECT_TRUE (preset.getProperty (Q::LINE_LEVEL_MODE_ACTIVE).equalsWithSameType (0));
    EXPECT_TRUE (preset.getProperty (Q::BYPASS_LIMITER).equalsWithSameType (1));

    // Nothing known: an empty preset, never placeholders.
    auto empty = PresetManager::createPresetTemplate ("Empty");
    manager.capturePresetValues (empty, juce::ValueTree ("GuiComponents"), juce::ValueTree ("QuorvelStates"));
    EXPECT_EQ (empty.getNumProperties(), 0);
}

TEST_F (PresetManagerDialogs, SavingANewNameAsksForAFolderThenWritesAndListsIt)
{
    const auto preset = makePreset ("Stage_1");
    typeName ("Stage_1");

    manager.savePreset (preset, "Stage_1", box, false);

    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_EQ (dialogs.requests[0].title, "Select a location for your preset file");
    EXPECT_EQ (dialogs.requests[0].startFolder, temp.folder);
    EXPECT_EQ (dialogs.requests[0].pattern, "*.xml");
    // In JUCE's chooser flags 9 is openMode (1) plus canSelectDirectories (8), so the user picks a
    // folder and the manager adds the file name.
    EXPECT_EQ (dialogs.requests[0].flags, 9);
    EXPECT_EQ (manager.getPresetNames(), initialNames); // nothing listed before the file exists

    ScopedTempFolder other;
    // Answers with a folder other than the one the dialog started in. The file must land there,
    // and the next dialog must start there.
    dialogs.answer (other.folder);

    const auto written = other.folder.getChildFile ("Stage_1.xml");
    ASSERT_TRUE (written.existsAsFile());
    const auto readBack = PresetFile::read (written);
    EXPECT_EQ (readBack.getType().toString(), "Stage_1");
    EXPECT_EQ (propertyNames (readBack), templateOrder);
    EXPECT_EQ (readBack.getProperty (Q::DENOISER_STRENGTH), juce::var ("0.5"));
    EXPECT_EQ (manager.lastPresetDirectory, other.folder.getFullPathName());

    EXPECT_EQ (manager.getPresetNames().size(), 10);
    // == on ValueTree asks whether both refer to the same underlying object, so an equal copy
    // would fail.
    EXPECT_EQ (manager.presetHolder.getChild (9), preset); // the tree itself, not a copy
    EXPECT_TRUE (boxMatchesList (box, manager));
    // Cuts away everything up to the last fixed entry. What is left shows the new preset behind
    // the separator.
    EXPECT_EQ (menuLayout (box).joinIntoString ("|").fromLastOccurrenceOf ("Load Preset...|", false, false), "--|Stage_1");
    EXPECT_FALSE (question().isVisible());
    EXPECT_EQ (errorShown (manager.errorHandler), "");
}

TEST_F (PresetManagerDialogs, AFileChosenInsteadOfAFolderSavesBesideIt)
{
    const auto neighbour = temp.folder.getChildFile ("Other.xml");
    ASSERT_TRUE (neighbour.create().wasOk());

    manager.savePreset (makePreset ("Stage_1"), "Stage_1", box, false);
    // The chooser can hand back a file where a folder was asked for. Its parent folder is used,
    // and the file itself remains untouched by the save.
    dialogs.answer (neighbour);

    EXPECT_TRUE (fileFor ("Stage_1").existsAsFile());
    EXPECT_EQ (manager.lastPresetDirectory, temp.folder.getFullPathName());
    EXPECT_TRUE (boxMatchesList (box, manager));
}

TEST_F (PresetManagerDialogs, CancelledFolderDialogLeavesListAndBoxAsTheyWere)
{
    // A selection is made first to show that a cancelled save clears it. The box ends at -1 with
    // no text and does not return to index 3 or keep the typed name.
    box.setSelectedItemIndex (3, juce::dontSendNotification);
    typeName ("Stage_1");

    manager.savePreset (makePreset ("Stage_1"), "Stage_1", box, false);
    dialogs.cancel();

    EXPECT_EQ (manager.getPresetNames(), initialNames);
    EXPECT_TRUE (boxMatchesList (box, manager));
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (manager.lastPresetDirectory, temp.folder.getFullPathName());
    EXPECT_FALSE (fileFor ("Stage_1").exists());

    // The next save still works and lands at the index its item gets.
    manager.savePreset (makePreset ("Stage_2"), "Stage_2", box, false);
    dialogs.answer (temp.folder);
    EXPECT_EQ (manager.getPresetNames()[9], "Stage_2");
    EXPECT_TRUE (boxMatchesList (box, manager));
}

TEST_F (PresetManagerDialogs, ExistingNameAsksFirstAndCancelChangesNothing)
{
    manager.savePreset (makePreset ("Stage_1", "0.1"), "Stage_1", box, false);
    dialogs.answer (temp.folder);
    // Kept so that the file can be compared as a whole after the cancelled overwrite.
    const auto firstText = fileFor ("Stage_1").loadFileAsString();

    typeName ("Stage_1");
    manager.savePreset (makePreset ("Stage_1", "0.9"), "Stage_1", box, false);

    EXPECT_TRUE (question().isVisible());
    EXPECT_EQ (question().messageLabel.getText(), overwriteQuestion);
    EXPECT_EQ (question().okButton.getButtonText(), "Overwrite");
    EXPECT_EQ (question().cancelButton.getButtonText(), "Cancel");
    // Still the one request from the first save: for a listed name the question comes before any
    // folder dialog.
    EXPECT_EQ (dialogs.requests.size(), 1u);

    click (question().cancelButton);

    EXPECT_FALSE (question().isVisible());
    EXPECT_EQ (dialogs.requests.size(), 1u);
    EXPECT_EQ (manager.getPresetNames().size(), 10);
    // "0.1" marks the first version, so the preset offered the second time did not reach the list.
    EXPECT_EQ (manager.presetHolder.getChild (9).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.1"));
    EXPECT_TRUE (boxMatchesList (box, manager));
    EXPECT_EQ (fileFor ("Stage_1").loadFileAsString(), firstText);
}

TEST_F (PresetManagerDialogs, OverwritingAListedNameReplacesItWhereItStands)
{
    manager.savePreset (makePreset ("Stage_1", "0.1"), "Stage_1", box, false);
    dialogs.answer (temp.folder);
    manager.savePreset (makePreset ("Stage_2"), "Stage_2", box, false);
    dialogs.answer (temp.folder);

    const auto replacement = makePreset ("Stage_1", "0.9");
    typeName ("Stage_1");
    manager.savePreset (replacement, "Stage_1", box, false);
    click (question().okButton);

    // Two saves and the confirmed overwrite make three. Agreeing to overwrite a listed name still
    // leads to the folder dialog, since the new file may go elsewhere.
    ASSERT_EQ (dialogs.requests.size(), 3u);
    EXPECT_EQ (dialogs.requests[2].flags, 9);
    EXPECT_EQ (manager.getPresetNames()[9], "Stage_1"); // not yet replaced while the dialog is open

    dialogs.answer (temp.folder);

    EXPECT_EQ (PresetFile::read (fileFor ("Stage_1")).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.9"));
    // Nine entries from the start plus two saved ones. The replacement adds none, and "Stage_2"
    // keeps index 10.
    EXPECT_EQ (manager.getPresetNames().size(), 11);
    EXPECT_EQ (manager.presetHolder.getChild (9), replacement);
    EXPECT_EQ (manager.getPresetNames()[10], "Stage_2");
    EXPECT_TRUE (boxMatchesList (box, manager));
    EXPECT_EQ (box.getSelectedItemIndex(), 9);
}

TEST_F (PresetManagerDialogs, OverwritingAFactoryNameKeepsTheCommandEntriesInPlace)
{
    typeName ("Church");
    manager.savePreset (makePreset ("Church", "0.7"), "Church", box, false);
    ASSERT_TRUE (question().isVisible());
    click (question().okButton);
    dialogs.answer (temp.folder);

    EXPECT_TRUE (fileFor ("Church").existsAsFile());
    // The names must not move at all. If the replaced "Church" were appended instead, "New Preset"
    // and "Load Preset..." would slip from 7 and 8 to other indices.
    EXPECT_EQ (manager.getPresetNames(), initialNames);
    EXPECT_EQ (manager.presetHolder.getChild (5).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.7"));
    EXPECT_TRUE (boxMatchesList (box, manager));
}

TEST_F (PresetManagerDialogs, ExistingFileInTheFolderAsksAfterTheDialog)
{
    const auto target = fileFor ("Stage_1");
    // The file is on disk but its name is not listed, so the manager can find the clash only once
    // a folder has been chosen. The content differs from what a save writes, which makes an
    // unwanted overwrite visible.
    ASSERT_TRUE (target.replaceWithText ("<Stage_1 Old=\"1\"/>"));

    // Cancel: the file stays, nothing is listed, the typed name is cleared.
    typeName ("Stage_1");
    manager.savePreset (makePreset ("Stage_1"), "Stage_1", box, false);
    dialogs.answer (temp.folder);

    ASSERT_TRUE (question().isVisible());
    // The full target path waits here while the question is open. Both answers have to clear it
    // again.
    EXPECT_EQ (manager.pendingFilePath, target.getFullPathName());

    click (question().cancelButton);
    EXPECT_EQ (target.loadFileAsString(), "<Stage_1 Old=\"1\"/>");
    EXPECT_EQ (manager.getPresetNames(), initialNames);
    EXPECT_TRUE (boxMatchesList (box, manager));
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (manager.pendingFilePath, "");

    // Overwrite: written at once without another dialog, box rebuilt, new entry selected.
    const auto preset = makePreset ("Stage_1");
    typeName ("Stage_1");
    manager.savePreset (preset, "Stage_1", box, false);
    dialogs.answer (temp.folder);
    ASSERT_TRUE (question().isVisible());

    click (question().okButton);

    // One dialog for the cancelled attempt and one for this attempt. The confirmed overwrite uses
    // the path already stored and opens no third.
    EXPECT_EQ (dialogs.requests.size(), 2u);
    EXPECT_FALSE (dialogs.isOpen());
    EXPECT_EQ (PresetFile::read (target).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.5"));
    EXPECT_EQ (manager.presetHolder.getChild (9), preset);
    EXPECT_TRUE (boxMatchesList (box, manager));
    EXPECT_EQ (menuLayout (box), juce::StringArray ({ "Default Mic Preset", "Dynamic Mic", "Condenser Mic", "Wireless Mic",
                                                      "Podcast", "Church", "--", "Default Line Preset", "--", "New Preset",
                                                      "Load Preset...", "--", "Stage_1" }));
    EXPECT_EQ (box.getSelectedItemIndex(), 9);
    EXPECT_EQ (manager.pendingFilePath, "");
}

TEST_F (PresetManagerDialogs, FailedWriteIsReportedAndNothingIsListed)
{
    // A name the file system cannot hold (longer than any file name may be).
    const auto longName = juce::String::repeatedString ("a", 300);
    typeName (longName);
    manager.savePreset (makePreset (longName), longName, box, false);
    dialogs.answer (temp.folder);

    EXPECT_EQ (errorShown (manager.errorHandler), saveFailedText);
    EXPECT_EQ (manager.getPresetNames(), initialNames);
    EXPECT_TRUE (boxMatchesList (box, manager));
    EXPECT_EQ (box.getText(), "");
    // Hidden files and folders are counted too, so not even a temporary file may remain.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (PresetManagerDialogs, FailedOverwriteKeepsTheOldEntryAndFile)
{
    manager.savePreset (makePreset ("Stage_1", "0.1"), "Stage_1", box, false);
    dialogs.answer (temp.folder);
    // Refers to the listed object itself, so the later comparison shows that the entry was never
    // exchanged, not merely that its values are equal.
    const auto oldEntry = manager.presetHolder.getChild (9);

    // Overwrite into a folder where a folder blocks the file name.
    ScopedTempFolder blockedFolder;
    // create() makes the parent folders as well, which turns "Stage_1.xml" into a folder that no
    // file can replace.
    ASSERT_TRUE (blockedFolder.folder.getChildFile ("Stage_1.xml").getChildFile ("keep.txt").create().wasOk());

    manager.savePreset (makePreset ("Stage_1", "0.9"), "Stage_1", box, false);
    click (question().okButton);
    // This failure comes after the user has agreed to overwrite. The entry must therefore be
    // exchanged only after a successful write; otherwise the list would hold a preset that no file
    // contains.
    dialogs.answer (blockedFolder.folder);

    EXPECT_EQ (errorShown (manager.errorHandler), saveFailedText);
    EXPECT_EQ (manager.presetHolder.getChild (9), oldEntry);
    EXPECT_EQ (manager.getPresetNames().size(), 10);
    EXPECT_TRUE (boxMatchesList (box, manager));
    EXPECT_EQ (PresetFile::read (fileFor ("Stage_1")).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.1"));
}

TEST_F (PresetManagerDialogs, InvalidNameNeverReachesTheFileSystem)
{
    // The name is a separate argument, and it is what gets judged: the tree's own type, "x", would
    // be acceptable. A path in the name has to be stopped before a dialog opens.
    manager.savePreset (makePreset ("x"), "../escape", box, false);

    EXPECT_TRUE (dialogs.requests.empty());
    EXPECT_EQ (errorShown (manager.errorHandler), "ERROR: \n \nYour preset name contains at least one invalid character. \n"
                                                  "Only letters, numbers, underscores (_), and hyphens (-) are allowed. "
                                                  "Avoid numbers at the beginning of the name. \n");
    EXPECT_EQ (manager.getPresetNames(), initialNames);
}

TEST_F (PresetManagerDialogs, LoadingAddsTheFileAndSelectsItWithNotification)
{
    // Counts the changes the box reports. Applying a loaded preset depends on this notification,
    // so selecting the entry silently would not be enough.
    struct ChangeCounter : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
        int changes = 0;
    } counter;
    box.addListener (&counter);

    ScopedTempFolder elsewhere;
    const auto file = elsewhere.folder.getChildFile ("Stage.xml");
    ASSERT_TRUE (PresetFile::write (makePreset ("Stage"), file));

    manager.loadPresetFromXml (box);

    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_EQ (dialogs.requests[0].title, "Select your preset file to load");
    EXPECT_EQ (dialogs.requests[0].startFolder, temp.folder);
    EXPECT_EQ (dialogs.requests[0].pattern, "*.xml");
    // 5 is openMode (1) plus canSelectFiles (4): an existing file is chosen, not a folder.
    EXPECT_EQ (dialogs.requests[0].flags, 5);

    dialogs.answer (file);

    EXPECT_EQ (manager.getPresetNames().size(), 10);
    EXPECT_EQ (manager.getPresetNames()[9], "Stage");
    EXPECT_EQ (manager.presetHolder.getChild (9).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.5"));
    EXPECT_TRUE (boxMatchesList (box, manager));
    EXPECT_EQ (box.getSelectedItemIndex(), 9);
    EXPECT_EQ (manager.lastPresetDirectory, elsewhere.folder.getFullPathName());
    // The box delivers its change through the message queue, so the count has to be awaited. It
    // stays 0 until messages are processed.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return counter.changes == 1; }, 1000));

    // The box belongs to the fixture and outlives this local listener, so the link has to be cut
    // before the listener goes out of scope.
    box.removeListener (&counter);
}

TEST_F (PresetManagerDialogs, LoadingRefusesWhatCannotBeListed)
{
    // In the first two rows the content is readable and the root name "take" would be allowed.
    // They fail on the file name, because a loaded preset is listed under that. The last two have
    // good names and fail on their content.
    const struct
    {
        const char* label;
        const char* fileName;
        const char* content;
        const char* error; // nullptr: no message
    } cases[] = {
        { "name starts with a digit", "1take.xml", "<take A=\"1\"/>",
          "Your preset name contains at least one invalid character. \nOnly letters, numbers, underscores (_), and hyphens (-) are allowed. Avoid numbers at the beginning of the name. \n" },
        { "name with a space", "My Take.xml", "<take A=\"1\"/>",
          "Your preset name contains at least one invalid character. \nOnly letters, numbers, underscores (_), and hyphens (-) are allowed. Avoid numbers at the beginning of the name. \n" },
        { "not xml", "Broken.xml", "this is not xml",
          "This preset file can not be used; nothing was loaded or sent. \nBroken.xml: The file is not a preset: it is not a readable XML document." },
        { "with a DTD", "Entity.xml", "<!DOCTYPE a [<!ENTITY e \"x\">]><a A=\"&e;\"/>",
          "This preset file can not be used; nothing was loaded or sent. \nEntity.xml: The file is not a preset: it is not a readable XML document." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = temp.folder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithText (c.content));
        // Hides the message of the previous row, so that the check below can only see one caused
        // by this row.
        manager.errorHandler.alertWindow->setVisible (false);
        // Puts the box where a user's choice of "Load Preset..." leaves it. If it stayed on 8,
        // choosing the same entry again would be no change.
        box.setSelectedItemIndex (8, juce::dontSendNotification);

        manager.loadPresetFromXml (box);
        dialogs.answer (file);

        EXPECT_EQ (manager.getPresetNames(), initialNames);
        EXPECT_TRUE (boxMatchesList (box, manager));
        EXPECT_EQ (box.getSelectedItemIndex(), -1); // "Load Preset..." can be chosen again
        EXPECT_EQ (errorShown (manager.errorHandler), c.error == nullptr ? juce::String() : "ERROR: \n \n" + juce::String (c.error));
        file.deleteFile();
    }
}

TEST_F (PresetManagerDialogs, LoadingAListedNameAsksAndReplaceSwapsTheEntryInPlace)
{
    const juce::String question ("A preset with this name is already in the list. Replace it with the file?");
    // Loading has a question window of its own, separate from the one for overwriting. The local
    // string above hides the fixture's question() within this test.
    auto& ask = *manager.replaceAlertWindow;
    EXPECT_EQ (ask.windowType, OK_CANCEL);
    EXPECT_EQ (ask.okButton.getButtonText(), "Replace");
    EXPECT_EQ (ask.cancelButton.getButtonText(), "Cancel");

    struct Case
    {
        const char* name; // a user's own preset, or a factory name
        int index;
    };

    // "Stage" is listed by loading it first; "Church" is a factory entry.
    ASSERT_TRUE (PresetFile::write (makePreset ("Stage", "0.1"), fileFor ("Stage")));
    // The name is not in the list yet, so this first load adds it at index 9 without asking.
    manager.loadPresetFromXml (box);
    dialogs.answer (fileFor ("Stage"));
    ASSERT_EQ (manager.getPresetNames().size(), 10);

    // The user's entry and the factory entry go through the same steps, so both are expected to be
    // replaced in the same way.
    for (const auto& c : { Case { "Stage", 9 }, Case { "Church", 5 } })
    {
        SCOPED_TRACE (c.name);
        const auto names = manager.getPresetNames();
        // The file now says 0.77 while the list still holds 0.1 for "Stage" or 0.33 for "Church".
        // That difference shows which side won after each answer.
        ASSERT_TRUE (PresetFile::write (makePreset (c.name, "0.77"), fileFor (c.name)));

        // Cancel: nothing changes, and "Load Preset..." can be chosen again.
        box.setSelectedItemIndex (8, juce::dontSendNotification);
        manager.loadPresetFromXml (box);
        dialogs.answer (fileFor (c.name));
        ASSERT_TRUE (ask.isVisible());
        EXPECT_EQ (ask.messageLabel.getText(), question);
        EXPECT_EQ (errorShown (manager.errorHandler), juce::String());
        ask.cancelButton.triggerClick();
        // triggerClick() only posts the click, so the window is still visible until messages have
        // been processed.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! ask.isVisible(); }));
        EXPECT_EQ (manager.getPresetNames(), names);
        EXPECT_NE (manager.presetHolder.getChild (c.index).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.77"));
        EXPECT_EQ (box.getSelectedItemIndex(), -1);

        // Replace: the file's preset takes the entry's place and is applied (selected with notification).
        manager.loadPresetFromXml (box);
        dialogs.answer (fileFor (c.name));
        ASSERT_TRUE (ask.isVisible());
        ask.okButton.triggerClick();
        // The cancelled round left the selection at -1, so reaching the entry's index shows that
        // this answer has been carried out.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return box.getSelectedItemIndex() == c.index; }));
        EXPECT_EQ (manager.getPresetNames(), names);
        EXPECT_EQ (manager.presetHolder.getChild (c.index).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.77"));
        EXPECT_TRUE (boxMatchesList (box, manager));
    }

    // Only this list changed: the factory presets themselves are as they were.
    PresetManager fresh;
    // 0.33 is the factory value of "Church". A new manager must have it, so the replacement may
    // not reach any data that managers share.
    EXPECT_EQ (fresh.presetHolder.getChild (5).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.33"));
    // The files follow list order and not the order of loading: "Church" at 5 comes before "Stage"
    // at 9, although it was loaded later.
    EXPECT_EQ (manager.getUserPresetFiles(), pathsOf ({ "Church", "Stage" }));
}

TEST_F (PresetManagerDialogs, RememberedFilesAreListedAgainInTheirOrder)
{
    // Saved, loaded and a factory name, each from a file.
    for (const auto* name : { "Zeta", "Alpha", "Podcast", "Gone" })
        ASSERT_TRUE (PresetFile::write (makePreset (name, juce::String (name) == "Podcast" ? "0.66" : "0.5"), fileFor (name)));

    ASSERT_TRUE (fileFor ("Unreadable").replaceWithText ("not a preset"));
    // The list mixes files that can be read with a factory name, a file without a preset, one that
    // is deleted below and one that never existed. Only names are joined here, so "Gone" may still
    // be on disk at this point.
    auto paths = pathsOf ({ "Zeta", "Gone", "Podcast", "Unreadable", "Missing" });
    paths.add ("relative/Path.xml");
    paths.add (fileFor ("Alpha").getFullPathName());
    fileFor ("Gone").deleteFile();

    // A second manager stands for the next start of the program: it knows nothing but the paths.
    PresetManager restored;
    restored.restoreUserPresetFiles (paths);

    // A file that is there but no longer a preset keeps its place, marked and not to be chosen.
    auto expected = initialNames;
    // Deleted, missing and relative paths vanish without leaving a gap. "Zeta" gets 9,
    // "Unreadable" 10 and "Alpha" 11, while "Podcast" takes over its factory place at 4.
    expected.addArray ({ "Zeta", "Unreadable", "Alpha" });
    EXPECT_EQ (restored.getPresetNames(), expected);
    EXPECT_EQ (restored.presetHolder.getChild (4).getProperty (Q::DENOISER_STRENGTH), juce::var ("0.66"));
    // "Podcast" comes first because of its index 4, although it was third in the paths. The
    // unreadable file stays included, so saving this list again does not forget it.
    EXPECT_EQ (restored.getUserPresetFiles(), pathsOf ({ "Podcast", "Zeta", "Unreadable", "Alpha" }));
    EXPECT_TRUE (restored.isUnreadable (10));
    EXPECT_EQ (restored.presetHolder.getChild (10).getNumProperties(), 0);

    // No history: the list as it always starts.
    PresetManager fresh;
    fresh.restoreUserPresetFiles ({});
    EXPECT_EQ (fresh.getPresetNames(), initialNames);
    EXPECT_TRUE (fresh.getUserPresetFiles().isEmpty());
}

TEST_F (PresetManagerDialogs, CancelledOrUnusableLoadResultClearsTheSelection)
{
    // An empty File is what a cancelled dialog gives. The folder and the missing file are answers
    // that cannot be loaded, and they are treated the same way, without moving the remembered
    // folder.
    const juce::File results[] = { juce::File(), temp.folder, temp.folder.getChildFile ("missing.xml") };

    for (const auto& result : results)
    {
        SCOPED_TRACE (result.getFullPathName());
        box.setSelectedItemIndex (8, juce::dontSendNotification);
        manager.loadPresetFromXml (box);
        dialogs.answer (result);

        EXPECT_EQ (box.getSelectedItemIndex(), -1);
        EXPECT_EQ (manager.getPresetNames(), initialNames);
        EXPECT_EQ (manager.lastPresetDirectory, temp.folder.getFullPathName());
    }
}

TEST_F (PresetManagerDialogs, AnswersAfterTheBoxOrTheManagerIsGoneDoNothing)
{
    // The box goes while the folder dialog is open.
    auto doomedBox = std::make_unique<juce::ComboBox>();
    manager.fillPresetBox (*doomedBox);
    manager.savePreset (makePreset ("Stage_1"), "Stage_1", *doomedBox, false);
    doomedBox.reset();
    dialogs.answer (temp.folder);
    // No entry appears even though a usable folder was chosen: once the box is gone, the pending
    // save is dropped.
    EXPECT_EQ (manager.getPresetNames(), initialNames);

    // The box goes while the overwrite question is open.
    doomedBox = std::make_unique<juce::ComboBox>();
    manager.fillPresetBox (*doomedBox);
    manager.savePreset (makePreset ("Church"), "Church", *doomedBox, false);
    doomedBox.reset();
    click (question().okButton);
    // The one request is from the first half. Confirming the overwrite of "Church" would normally
    // open a folder dialog, so a second request would mean that the save went on without its box.
    EXPECT_TRUE (dialogs.requests.size() == 1u);
    EXPECT_EQ (manager.getPresetNames(), initialNames);

    // The manager goes while a dialog is open.
    auto doomedManager = std::make_unique<PresetManager>();
    FakeFileDialogs otherDialogs (*doomedManager);
    doomedManager->loadPresetFromXml (box);
    doomedManager.reset();
    const auto file = fileFor ("Stage");
    // A valid preset is written so that only the missing manager can be what stops the load.
    ASSERT_TRUE (PresetFile::write (makePreset ("Stage"), file));
    otherDialogs.answer (file);
    EXPECT_TRUE (boxMatchesList (box, manager));
}

TEST_F (PresetManagerDialogs, DefaultDialogIsTheRealAsynchronousChooser)
{
    // A native dialog runs outside JUCE's components. The search for a modal component below works
    // only with JUCE's own dialog box.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native dialog program is installed; its window cannot be driven from here";

    // No fake is attached to this manager, so its requests open a real chooser.
    PresetManager realManager;
    realManager.lastPresetDirectory = temp.folder.getFullPathName();
    const auto xmlFile = temp.folder.getChildFile ("Some.xml");
    const auto textFile = temp.folder.getChildFile ("Some.txt");
    ASSERT_TRUE (xmlFile.create().wasOk());
    ASSERT_TRUE (textFile.create().wasOk());

    const struct
    {
        const char* title;
        bool filesSelectable;
    } dialogsToCheck[] = { { "Select a location for your preset file", false }, { "Select your preset file to load", true } };

    for (const auto& expected : dialogsToCheck)
    {
        SCOPED_TRACE (expected.title);
        typeName ("Stage_1");

        if (expected.filesSelectable)
            realManager.loadPresetFromXml (box);
        else
            realManager.savePreset (makePreset ("Stage_1"), "Stage_1", box, false);

        ASSERT_NE (realManager.fileChooser, nullptr);
        juce::Component* dialog = nullptr;
        // The dialog opens asynchronously, so messages are processed until a modal component
        // appears or two seconds have passed.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (dialog = juce::Component::getCurrentlyModalComponent()) != nullptr; }, 2000));

        auto* dialogBox = dynamic_cast<juce::FileChooserDialogBox*> (dialog);
        ASSERT_NE (dialogBox, nullptr);
        EXPECT_EQ (dialogBox->getName(), expected.title);

        juce::FileBrowserComponent* browser = nullptr;
        // A std::function because the search calls itself for each child. The browser sits
        // somewhere inside the dialog box, and its depth is not fixed here.
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
                browser = b;

            for (auto* child : c.getChildren())
                find (*child);
        };
        find (*dialogBox);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), temp.folder);
        EXPECT_FALSE (browser->isSaveMode());
        // The XML file can be picked only when loading. When a folder is wanted, even a file that
        // fits the pattern is unsuitable. The text file is refused both times by the *.xml
        // pattern.
        EXPECT_EQ (browser->isFileSuitable (xmlFile), expected.filesSelectable);
        EXPECT_FALSE (browser->isFileSuitable (textFile));

        // Closing it without a choice is a cancel: nothing listed, selection cleared.
        dialogBox->exitModalState (0);
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 10000));
        // The modal state may end before the chooser's result has been delivered, so what is still
        // queued has to run before list and box are checked.
        TestHelpers::runPostedMessages();

        EXPECT_EQ (realManager.getPresetNames(), initialNames);
        EXPECT_EQ (box.getSelectedItemIndex(), -1);
        EXPECT_EQ (box.getText(), "");
    }

    // A manager that goes while its dialog is open takes the dialog with it.
    {
        // Leaves its scope with the dialog still open, which is the case being tested. Waiting
        // inside the scope matters: without it the manager could be gone before any dialog had
        // appeared.
        PresetManager shortLived;
        shortLived.lastPresetDirectory = temp.folder.getFullPathName();
        shortLived.loadPresetFromXml (box);
        ASSERT_TRUE (TestHelpers::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 2000));
    }
    EXPECT_TRUE (TestHelpers::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000));
}
