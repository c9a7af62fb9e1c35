/*
 * These tests drive a real header component on the desktop through its preset box, with a fake in
 * place of the file dialogs and a temporary folder for the files. The fixture wires header, preset
 * manager, device tree and GUI tree together, and each test then checks the trees, the box, the
 * messages or the saved files. Box notifications arrive asynchronously, so the helpers pump the
 * message loop until a counter moves before anything is checked. Indices follow the start-up list:
 * 0 to 5 are mic presets, 6 is the line preset, 7 is "New Preset", 8 is "Load Preset..." and 9 is
 * the first user preset.
 */
#include "TestHelpers.h"
#include "presets/PresetFile.h"
#include "presets/PresetTestSupport.h"
#include "presets/QuorvelControlHeader.h"

#include <gtest/gtest.h>

using namespace PresetTestSupport;

namespace
{
    namespace Q = QuorvelStatePropertyIds;
    namespace G = GuiComponentPropertyIds;

    // The expected messages are compared character by character, so the spaces before the line
    // breaks count too. This one appears for a preset that lacks the level mode property.
    const juce::String versionText ("ERROR: \n \nPresets created with qC version v1.3.0 or before can not be used anymore. \n");
    const juce::String mismatchText ("ERROR: \n \nThe loaded preset does not match the current Mic/Line-Mode. \n"
                                     "Please create or select a preset that matches the current Mic/Line-Mode. \n");
    const juce::String invalidNameText ("ERROR: \n \nYour preset name contains at least one invalid character. \n"
                                        "Only letters, numbers, underscores (_), and hyphens (-) are allowed. "
                                        "Avoid numbers at the beginning of the name. \n");
    const juce::String emptyNameText ("ERROR: \n \nYour preset name is empty. \nPlease enter a name for your preset. \n");

    // Each test gets a new instance, so properties, selections and files never carry over from one
    // test to the next.
    class QuorvelControlHeaderTest : public ::testing::Test
    {
    protected:
        // The 1040 x 60 size is what the layout and logo tests take their coordinates from.
        QuorvelControlHeaderTest()
        {
            // Makes the load dialog start in the temporary folder, which the dialog test checks,
            // and keeps the tests independent of a directory used earlier.
            manager.lastPresetDirectory = temp.folder.getFullPathName();
            header.setSize (1040, 60);

            // On screen, as in the program: the name editor takes the keyboard focus.
            header.addToDesktop (0);
            header.setVisible (true);
            box().addListener (&notifications);
        }

        ~QuorvelControlHeaderTest() override
        {
            box().removeListener (&notifications);
        }

        // Counts the box's change notifications; the header hears each one first.
        struct NotificationCounter : public juce::ComboBox::Listener
        {
            // The count only grows. A waiting helper remembers the value before it acts and waits
            // for a larger one, so no reset is needed.
            void comboBoxChanged (juce::ComboBox*) override { ++count; }
            int count = 0;
        };

        // Declared before the header, so it is destroyed after it and the box never holds a
        // pointer to a dead listener.
        NotificationCounter notifications;

        // The header is built with this same tree, so a property set here is what the header sees,
        // and what a preset writes can be read back here.
        juce::ValueTree& device() { return osc.quorvelStates; }
        juce::ComboBox& box() { return header.presetBox; }
        CustomAlertWindow& disclaimer() { return *header.presetDisclaimerAlert; }

        // Chooses an entry as a user does: the box notifies asynchronously.
        void choose (int index)
        {
            // The count is read before the selection changes; read afterwards, it could already
            // include the notification being waited for.
            const auto before = notifications.count;
            box().setSelectedItemIndex (index, juce::sendNotification);
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return notifications.count > before; })) << "no notification for item " << index;
            // Runs what the header posted in reply to the change, such as a follow-up selection,
            // so callers see the settled state.
            TestHelpers::runPostedMessages();
        }

        // The combo box offers no access to its inner label, so it is searched for among the
        // children. The result is null if there is none, which callers check first.
        juce::Label* boxLabel()
        {
            for (auto* child : box().getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return label;

            return nullptr;
        }

        // "New Preset", then the name typed into the box's editor and confirmed.
        void typeNewPresetName (const juce::String& name)
        {
            // Choosing the entry that is already selected would not notify.
            box().setSelectedItemIndex (-1, juce::dontSendNotification);
            // Entry 7 makes the box editable. Its notification is consumed inside choose, so the
            // wait further down sees the one for the typed name.
            choose (7);
            auto* label = boxLabel();
            ASSERT_NE (label, nullptr);
            ASSERT_TRUE (box().isTextEditable());

            // The window manager may take the keyboard focus away, which closes the
            // editor; a user would click into the box again.
            if (label->getCurrentTextEditor() == nullptr)
                box().showEditor();

            ASSERT_NE (label->getCurrentTextEditor(), nullptr);
            label->getCurrentTextEditor()->setText (name, false);
            const auto before = notifications.count;
            // False means the typed text is kept rather than discarded. This commits the name and
            // triggers the box's change notification, which is why the count is taken one line
            // earlier.
            label->hideEditor (false);
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return notifications.count > before; }));
            TestHelpers::runPostedMessages();
        }

        // Returns a value, and ASSERT macros work only in functions returning void, so a failed
        // write is recorded with EXPECT and the test goes on.
        juce::File writePresetFile (const juce::String& name, const juce::ValueTree& preset)
        {
            const auto file = temp.folder.getChildFile (name + ".xml");
            EXPECT_TRUE (PresetFile::write (preset, file));
            return file;
        }

        // Follows the user's path: entry 8 opens the dialog, and the answer hands the file to the
        // manager. A usable file ends up in the list and selected; callers check what became of
        // it.
        void loadFile (const juce::File& file)
        {
            choose (8);
            ASSERT_TRUE (dialogs.isOpen());
            dialogs.answer (file);
            TestHelpers::runPostedMessages();
        }

        // The box is asked by item ID, not by index, so each index is translated first: index 9
        // has ID 10.
        std::vector<bool> enabledItems()
        {
            std::vector<bool> enabled;

            for (int i = 0; i < box().getNumItems(); ++i)
                enabled.push_back (box().isItemEnabled (box().getItemId (i)));

            return enabled;
        }

        // The order of the members matters. They are built from top to bottom and destroyed in
        // reverse, so the header goes before the manager and trees it was given, and the folder is
        // deleted last.
        ScopedTempFolder temp;
        DeviceLink link;
        ShownDevice shown { link };
        OSCInterface& osc = link.oscInterface;
        // Starts without properties. Tests add the ones they need, because a preset attribute goes
        // to this tree only if the tree already holds it, and otherwise to the device tree.
        juce::ValueTree gui { "GuiComponents" };
        PresetManager manager;
        // Installs itself in the manager by capturing its own address, so it has to come after the
        // manager and must not be moved.
        FakeFileDialogs dialogs { manager };
        QuorvelControlHeader header { gui, osc.quorvelStates, manager, shown };
    };
} // namespace

TEST_F (QuorvelControlHeaderTest, LaysOutLogoTitleAndPresetBox)
{
    EXPECT_EQ (header.logoArea, juce::Rectangle<int> (0, 0, 50, 60));
    EXPECT_EQ (box().getBounds(), juce::Rectangle<int> (875, 12, 165, 27));
    // The title leaves 165 free on the left, as much as the box takes on the right: 165 + 710 =
    // 875, where the box starts. The text is thereby centred in the whole header, at 520 of 1040.
    EXPECT_EQ (header.titleLabel.getBounds(), juce::Rectangle<int> (165, 0, 710, 60));

    // Too small for everything: the parts shrink to nothing, never below.
    header.setSize (100, 20);
    EXPECT_EQ (header.logoArea, juce::Rectangle<int> (0, 0, 50, 20));
    // With a width of 100 the logo keeps its 50 and the box gets the remaining 50 instead of its
    // usual 165, which leaves nothing for the title.
    EXPECT_EQ (box().getBounds(), juce::Rectangle<int> (50, 0, 50, 10));
    EXPECT_EQ (header.titleLabel.getWidth(), 0);
}

TEST_F (QuorvelControlHeaderTest, ShowsTitleAndTheListWithSeparators)
{
    EXPECT_EQ (header.titleLabel.getText(), "quorvelControl");
    EXPECT_EQ (header.titleLabel.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (header.titleLabel.getFont().getHeight(), 25.0f);
    EXPECT_TRUE (header.titleLabel.getFont().isBold());

    // Twelve rows, three of them separators. Separators have no index, so "Default Line Preset" is
    // item 6 although it stands in the eighth row.
    EXPECT_EQ (menuLayout (box()), juce::StringArray ({ "Default Mic Preset", "Dynamic Mic", "Condenser Mic", "Wireless Mic",
                                                        "Podcast", "Church", "--", "Default Line Preset", "--", "New Preset",
                                                        "Load Preset...", "--" }));
    // "New Preset" and "Load Preset..." are children of the preset list as well, which is what
    // keeps item and child indices equal.
    EXPECT_TRUE (boxMatchesList (box(), manager));
    EXPECT_EQ (box().getTextWhenNothingSelected(), "Select Preset");
    EXPECT_EQ (box().getSelectedItemIndex(), -1);
    EXPECT_FALSE (box().isTextEditable());
    EXPECT_EQ (box().findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff1c1c1c));
    EXPECT_EQ (box().findColour (juce::ComboBox::focusedOutlineColourId), juce::Colour (0xff7dfb4c));
    EXPECT_EQ (box().findColour (juce::ComboBox::buttonColourId), juce::Colour (0xffea33eb));

    // The asynchronous "nothing selected" at start-up must not look like an empty new name.
    TestHelpers::runPostedMessages();
    EXPECT_EQ (errorShown (header.errorHandler), "");
    EXPECT_TRUE (dialogs.requests.empty());
}

TEST_F (QuorvelControlHeaderTest, DrawsTheLogoScaledIntoItsArea)
{
    // At scale 1 an image pixel is a header coordinate, so the positions below can be read
    // straight from the layout.
    const auto image = header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);

    // The 119 x 106 logo fits the 50 x 60 area at 50 x 44.5, centred: the green
    // middle bar is at x 22..26, the pink bars stand on y = 50.
    const auto middleBar = image.getPixelAt (24, 25);
    // Limits instead of exact colours, because scaling blends the edges of the bars with their
    // surroundings.
    EXPECT_GT (middleBar.getAlpha(), 200);
    EXPECT_GT (middleBar.getGreen(), 200);
    EXPECT_LT (middleBar.getRed(), 160);

    const auto firstBar = image.getPixelAt (2, 48);
    EXPECT_GT (firstBar.getAlpha(), 150);
    EXPECT_GT (firstBar.getRed(), 200);
    EXPECT_LT (firstBar.getGreen(), 120);

    // Above and below the scaled logo nothing is drawn: the parent's background shows.
    EXPECT_EQ (image.getPixelAt (24, 3).getAlpha(), 0);
    // The scaled logo leaves 60 - 44.5 = 15.5 rows free, about 7.75 above and below. Row 3 lies in
    // the upper margin and row 56 in the lower one, which starts near 52.
    EXPECT_EQ (image.getPixelAt (24, 56).getAlpha(), 0);
    EXPECT_TRUE (header.logo.isValid());
    EXPECT_EQ (header.logo.getWidth(), 119);
    EXPECT_EQ (header.logo.getHeight(), 106);
}

TEST_F (QuorvelControlHeaderTest, EntriesFollowTheLevelMode)
{
    // A file from before the level mode was recorded.
    auto old = PresetManager::createFactoryPreset ("Old", "3.0", "9.0", "1", "0", "0.28", "155.0", "0");
    // Without this property the preset fits neither mode, so its entry should stay disabled
    // whichever mode is set.
    old.removeProperty (Q::LINE_LEVEL_MODE_ACTIVE, nullptr);
    loadFile (writePresetFile ("Old", old));
    header.errorHandler.alertWindow->setVisible (false);

    // Off, on and off again: the last call shows that entries disabled by one mode are enabled
    // again by the other. Entries 7 and 8 are commands and stay enabled throughout.
    header.enablePresetsAccordingToLineMode (false);
    EXPECT_EQ (enabledItems(), std::vector<bool> ({ true, true, true, true, true, true, false, true, true, false }));

    header.enablePresetsAccordingToLineMode (true);
    EXPECT_EQ (enabledItems(), std::vector<bool> ({ false, false, false, false, false, false, true, true, true, false }));

    header.enablePresetsAccordingToLineMode (false);
    EXPECT_EQ (enabledItems(), std::vector<bool> ({ true, true, true, true, true, true, false, true, true, false }));
    EXPECT_EQ (errorShown (header.errorHandler), ""); // nothing was selected
}

TEST_F (QuorvelControlHeaderTest, SelectedPresetThatNoLongerFitsIsReportedAndCleared)
{
    device().setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);
    choose (1);
    // Guards the rest of the test: if the preset had been refused here, the cleared selection
    // below would prove nothing.
    ASSERT_EQ (box().getSelectedItemIndex(), 1);

    // The argument alone announces the new mode; the test leaves the device tree at mic level.
    header.enablePresetsAccordingToLineMode (true);

    EXPECT_EQ (errorShown (header.errorHandler), mismatchText);
    EXPECT_EQ (box().getSelectedItemIndex(), -1);
}

TEST_F (QuorvelControlHeaderTest, UnusablePresetsAreNotApplied)
{
    // Line preset while the device is at mic level.
    device().setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);
    choose (6);

    EXPECT_EQ (errorShown (header.errorHandler), mismatchText);
    EXPECT_EQ (box().getSelectedItemIndex(), -1);
    // The property is absent from the device tree at the start, so its absence now shows that the
    // refusal came before the first write.
    EXPECT_FALSE (device().hasProperty (Q::ADAPTIVE_GAIN_MIN));

    // A loaded file without the level mode: selected at once by the loader, then refused.
    header.errorHandler.alertWindow->setVisible (false);
    auto old = PresetManager::createFactoryPreset ("Old", "3.0", "9.0", "1", "0", "0.28", "111.0", "0");
    old.removeProperty (Q::LINE_LEVEL_MODE_ACTIVE, nullptr);
    loadFile (writePresetFile ("Old", old));

    // The file itself is readable, so it joins the list at index 9. It is refused only when it is
    // selected, and its entry then stays behind, disabled.
    EXPECT_EQ (manager.getPresetNames()[9], "Old");
    EXPECT_EQ (errorShown (header.errorHandler), versionText);
    EXPECT_EQ (box().getSelectedItemIndex(), -1);
    EXPECT_FALSE (device().hasProperty (Q::LOW_CUT_FREQUENCY));
    // This takes an ID: 10 belongs to index 9, the file just loaded.
    EXPECT_FALSE (box().isItemEnabled (10));
}

TEST_F (QuorvelControlHeaderTest, ChoosingAPresetWritesEachAttributeIntoTheRightTree)
{
    // The staged pre-amp value exists in the GUI tree, the staged phantom power does not yet.
    gui.setProperty (G::PRE_AMP_GUI_STATE, 0.0, nullptr);
    device().setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);
    device().setProperty (Q::SPEECH_DETECTED, 1, nullptr);

    choose (4); // Podcast

    const auto podcast = manager.presetHolder.getChild (4);

    for (int i = 0; i < podcast.getNumProperties(); ++i)
    {
        const auto id = podcast.getPropertyName (i);
        SCOPED_TRACE (id.toString());
        // Holds because the GUI tree contains just this one property. Adding another preset
        // attribute to that tree above would change the expected target here.
        const bool toGui = id == G::PRE_AMP_GUI_STATE;
        const auto& target = toGui ? gui : device();
        const auto& other = toGui ? device() : gui;

        // Compares the type too. A plain comparison would accept the number 1 for the text "1",
        // and so miss a value converted on its way.
        EXPECT_TRUE (target.getProperty (id).equalsWithSameType (podcast.getProperty (id)));
        EXPECT_FALSE (other.hasProperty (id));
    }

    EXPECT_EQ (gui.getProperty (G::PRE_AMP_GUI_STATE), juce::var ("2"));
    EXPECT_EQ (device().getProperty (G::PHANTOM_POWER_GUI_STATE), juce::var ("1"));
    EXPECT_EQ (device().getProperty (Q::SPEECH_DETECTED), juce::var (1)); // nothing is removed
    // Still one property: the existing value was replaced and nothing was added to the GUI tree.
    EXPECT_EQ (gui.getNumProperties(), 1);
}

TEST_F (QuorvelControlHeaderTest, AttributesOutsideThePresetTableRefuseTheFile)
{
    // A staged setting the GUI tree holds goes there; a name outside the preset's
    // table would land in the device tree, where some names are sent on: the file is refused.
    auto custom = PresetManager::createFactoryPreset ("Custom", "3.0", "9.0", "1", "1", "0.28", "155.0", "0");
    // The value 0 differs from the "1" in the file, so the check below can tell a write from a
    // value left alone.
    gui.setProperty (G::PHANTOM_POWER_GUI_STATE, 0, nullptr);
    loadFile (writePresetFile ("Custom", custom));

    EXPECT_EQ (box().getSelectedItemIndex(), 9);
    EXPECT_EQ (gui.getProperty (G::PHANTOM_POWER_GUI_STATE), juce::var ("1"));
    EXPECT_FALSE (device().hasProperty (G::PHANTOM_POWER_GUI_STATE));

    custom = PresetManager::createFactoryPreset ("Newer", "3.0", "9.0", "1", "0", "0.5", "155.0", "0");
    custom.setProperty ("SomethingNew", "7", nullptr);
    loadFile (writePresetFile ("Newer", custom));

    // Nine entries from start-up plus "Custom"; the refused file added none.
    EXPECT_EQ (manager.getPresetNames().size(), 10);
    // Choosing the load entry had already replaced the selection of "Custom", and a refused file
    // selects nothing in its place.
    EXPECT_EQ (box().getSelectedItemIndex(), -1);
    EXPECT_FALSE (device().hasProperty ("SomethingNew"));
    // The device still holds a value from "Custom", so the test is that 0.5 did not arrive rather
    // than that the property is absent.
    EXPECT_NE (device().getProperty (Q::DENOISER_STRENGTH), juce::var ("0.5"));
    // File errors are shown by the manager's own error handler, while name and level mode errors
    // come from the header's.
    EXPECT_TRUE (errorShown (manager.errorHandler).endsWith ("Newer.xml: The file is not a preset: SomethingNew is not a preset setting."));
}

TEST_F (QuorvelControlHeaderTest, ItemIAlwaysAppliesChildI)
{
    // Two saved presets, then one of them overwritten through the folder dialog.
    device().setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);

    const struct
    {
        const char* name;
        const char* denoiser;
    } saves[] = { { "First", "0.1" }, { "Second", "0.2" } };

    for (const auto& save : saves)
    {
        // Saving takes the current device settings, so a different strength for each save marks
        // which preset is applied later.
        device().setProperty (Q::DENOISER_STRENGTH, save.denoiser, nullptr);
        typeNewPresetName (save.name);
        dialogs.answer (temp.folder);
    }

    device().setProperty (Q::DENOISER_STRENGTH, "0.3", nullptr);
    typeNewPresetName ("First");
    // An existing name asks for confirmation first. The folder dialog follows only after OK, so
    // the click has to be processed before the dialog can be answered.
    ASSERT_TRUE (manager.overwriteAlertWindow->isVisible());
    click (manager.overwriteAlertWindow->okButton);
    dialogs.answer (temp.folder);

    ASSERT_TRUE (boxMatchesList (box(), manager));

    // "First" keeps index 9 after being overwritten and now yields 0.3, while "Second" stays at 10
    // with 0.2. Neighbouring cases use different entries, since choosing the selected one again
    // would not notify.
    const struct
    {
        int index;
        const char* denoiser;
    } cases[] = { { 10, "0.2" }, { 9, "0.3" }, { 2, "0.28" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        device().setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);
        choose (c.index);
        EXPECT_EQ (device().getProperty (Q::DENOISER_STRENGTH).toString(), c.denoiser);
    }
}

TEST_F (QuorvelControlHeaderTest, DisclaimerForFactoryPresetsOneToSixWhileConnected)
{
    // The indices 0, 1, 5 and 6 cover both ends of the range that shows the disclaimer. The last
    // two cases repeat index 1 with one condition changed each: not connected, then suppressed.
    const struct
    {
        int index;
        bool lineLevel;
        bool connected;
        bool suppressed;
        bool shown;
    } cases[] = {
        { 0, false, true, false, false },
        { 1, false, true, false, true },
        { 5, false, true, false, true },
        { 6, true, true, false, true },
        { 1, false, false, false, false },
        { 1, false, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        disclaimer().setVisible (false);
        // Index 1 occurs twice in a row. Without clearing the selection the second choice would
        // not notify, and choose would fail.
        box().setSelectedItemIndex (-1, juce::dontSendNotification);
        device().setProperty (Q::LINE_LEVEL_MODE_ACTIVE, c.lineLevel ? 1 : 0, nullptr);
        osc.isConnected = c.connected ? 1 : 0;
        header.dontShowPresetDisclaimerAgain = c.suppressed;

        choose (c.index);

        EXPECT_EQ (disclaimer().isVisible(), c.shown);
        // The preset must be applied in every case, so the disclaimer informs but does not hold
        // anything back.
        EXPECT_EQ (device().getProperty (Q::LOW_CUT_FREQUENCY), manager.presetHolder.getChild (c.index).getProperty (Q::LOW_CUT_FREQUENCY));
    }

    // A user preset never shows it.
    header.dontShowPresetDisclaimerAgain = false;
    disclaimer().setVisible (false);
    // The last case left the device connected and the suppression was just lifted, so only the
    // index, 9, can keep the disclaimer away.
    device().setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);
    loadFile (writePresetFile ("Mine", PresetManager::createFactoryPreset ("Mine", "3.0", "9.0", "1", "0", "0.23", "160.0", "0")));
    EXPECT_EQ (box().getSelectedItemIndex(), 9);
    EXPECT_FALSE (disclaimer().isVisible());
}

TEST_F (QuorvelControlHeaderTest, DisclaimerButtonsAndTexts)
{
    EXPECT_TRUE (disclaimer().isOnDesktop());
    EXPECT_EQ (disclaimer().windowType, OK_DONT_SHOW_AGAIN);
    EXPECT_EQ (disclaimer().messageLabel.getText(),
               "DISCLAIMER: \n\nPlease note that all factory presets are merely suggestions of how a set-up could look like. "
               "Every acoustic environment is different and may require adjustments.");
    EXPECT_EQ (disclaimer().okButton.getButtonText(), "Understood");
    EXPECT_EQ (disclaimer().okDontShowAgainButton.getButtonText(), "Understood, do not show this again");

    // The disclaimer needs a connected device; without this line the choices below would not show
    // it.
    osc.isConnected = 1;
    choose (2);
    ASSERT_TRUE (disclaimer().isVisible());

    click (disclaimer().okButton);
    EXPECT_FALSE (disclaimer().isVisible());
    EXPECT_FALSE (header.dontShowPresetDisclaimerAgain);

    choose (3);
    ASSERT_TRUE (disclaimer().isVisible());
    click (disclaimer().okDontShowAgainButton);
    EXPECT_FALSE (disclaimer().isVisible());
    EXPECT_TRUE (header.dontShowPresetDisclaimerAgain);

    // Entry 1 would bring up the disclaimer here, as the device is still connected, so its absence
    // is due to the second button.
    choose (1);
    EXPECT_FALSE (disclaimer().isVisible());
}

TEST_F (QuorvelControlHeaderTest, NewPresetOpensTheEditorAndRefusesBadNames)
{
    // Seen as it opens: focus moving to another window on the display can close it any time later.
    struct EditorWatcher : public juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label*, juce::TextEditor&) override { ++shown; }
        int shown = 0;
    } watcher;

    ASSERT_NE (boxLabel(), nullptr);
    boxLabel()->addListener (&watcher);
    choose (7);
    // The watcher is a local object, so it has to be taken off the label before the test ends.
    boxLabel()->removeListener (&watcher);
    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return box().isTextEditable(); }));
    EXPECT_EQ (watcher.shown, 1);
    EXPECT_TRUE (dialogs.requests.empty());

    // A leading digit and a space are both invalid characters to the check, while an empty name
    // has its own message.
    const struct
    {
        const char* typed;
        juce::String error;
    } cases[] = {
        { "1st", invalidNameText },
        { "My Preset", invalidNameText },
        { "", emptyNameText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Hides the message of the previous case, so the text read below belongs to this name.
        header.errorHandler.alertWindow->setVisible (false);
        typeNewPresetName (c.typed);

        EXPECT_EQ (errorShown (header.errorHandler), c.error);
        EXPECT_EQ (box().getSelectedItemIndex(), -1);
        EXPECT_TRUE (dialogs.requests.empty());

        // The refused name stays in the box and, once the message is read, is
        // offered again with all of it selected, ready to be mended.
        EXPECT_EQ (box().getText(), c.typed);
        // The click is delivered later through the message loop, hence the wait for the editor to
        // reopen.
        header.errorHandler.alertWindow->okButton.triggerClick();
        ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return boxLabel()->getCurrentTextEditor() != nullptr; }));
        auto* editor = boxLabel()->getCurrentTextEditor();
        EXPECT_EQ (editor->getText(), c.typed);
        EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, juce::String (c.typed).length()));
        // True discards the editor's contents, so closing it does not submit the refused name a
        // second time before the next case.
        boxLabel()->hideEditor (true);
    }
}

TEST_F (QuorvelControlHeaderTest, NewPresetSavesTheCurrentSettingsUnderTheTypedName)
{
    // Set as numbers, while the checks on the file expect text: 0.4 becomes "0.4" and 2.0 becomes
    // "2".
    device().setProperty (Q::DENOISER_STRENGTH, 0.4, nullptr);
    device().setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);
    device().setProperty (Q::PRE_AMP_STATE, 1, nullptr);
    gui.setProperty (G::PRE_AMP_GUI_STATE, 2.0, nullptr);
    gui.setProperty (G::PHANTOM_POWER_GUI_STATE, 1, nullptr); // the device has not reported its own yet

    typeNewPresetName ("Stage_2");

    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_EQ (dialogs.requests[0].title, "Select a location for your preset file");
    EXPECT_EQ (dialogs.requests[0].flags, 9);
    // Once the name is accepted the box stops being editable, even before a folder has been
    // chosen.
    EXPECT_FALSE (box().isTextEditable());

    dialogs.answer (temp.folder);

    const auto file = temp.folder.getChildFile ("Stage_2.xml");
    ASSERT_TRUE (file.existsAsFile());
    // Read back from disk, so the check covers what was written and not the manager's copy in
    // memory.
    const auto saved = PresetFile::read (file);
    EXPECT_EQ (saved.getType().toString(), "Stage_2");
    // Three of the five values set above: the pre-amp state of the device is not part of a preset,
    // and the phantom power is left out because the device tree has none.
    EXPECT_EQ (saved.getNumProperties(), 3);
    EXPECT_EQ (saved.getProperty (G::PRE_AMP_GUI_STATE), juce::var ("2"));
    EXPECT_EQ (saved.getProperty (Q::DENOISER_STRENGTH), juce::var ("0.4"));
    EXPECT_EQ (saved.getProperty (Q::LINE_LEVEL_MODE_ACTIVE), juce::var ("0"));
    EXPECT_FALSE (saved.hasProperty (G::PHANTOM_POWER_GUI_STATE));

    EXPECT_EQ (manager.getPresetNames()[9], "Stage_2");
    EXPECT_TRUE (boxMatchesList (box(), manager));
}

TEST_F (QuorvelControlHeaderTest, LoadPresetEntryOpensTheFileDialog)
{
    choose (8);

    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_EQ (dialogs.requests[0].title, "Select your preset file to load");
    EXPECT_EQ (dialogs.requests[0].startFolder, temp.folder);
    EXPECT_EQ (dialogs.requests[0].flags, 5);

    dialogs.cancel();
    // The cancelled entry must not stay selected, because choosing it again would then not notify
    // and the dialog could not be reopened.
    EXPECT_EQ (box().getSelectedItemIndex(), -1);

    // Chosen again right away, it opens again.
    choose (8);
    EXPECT_EQ (dialogs.requests.size(), 2u);
}
