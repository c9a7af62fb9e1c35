/*
 * Runs a real main component through start-up, layout, restarts and a preset change, and checks
 * what it shows, stores and sends. A test fills the fixture's settings before the component is
 * built, then lets the message loop run, because clicks, notices and posted notifications take
 * effect there and not in the line that asks for them. A restart is played by resetting the
 * component alone, which keeps the settings object open, or by endRun(), which also closes the
 * file so its text can be read from disk. References into a component die with either, so they are
 * taken afresh from the next one.
 */
#include "MainComponentFixture.h"
#include "presets/PresetFile.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using Fixture = MainComponentFixture;

TEST (MainComponent, StartsClosedCoveredAndSendsNothing)
{
    Fixture f;
    auto& main = f.create();
    // The checks below are mostly that nothing happened, so whatever the constructor posted has to
    // run first; otherwise they would pass too early.
    TestHelpers::runPostedMessages();

    EXPECT_EQ (main.getWidth(), 1100);
    EXPECT_EQ (main.getHeight(), 660);
    EXPECT_EQ (main.oscInterface().senderPort, -1);
    EXPECT_EQ (main.oscInterface().receiverPort, -1);
    EXPECT_EQ (main.oscInterface().isConnected.load(), 0);
    EXPECT_FALSE (main.shownDevice.errorHandler.alertWindow->isVisible()); // no send was even tried
    EXPECT_FALSE (main.errorHandler.alertWindow->isVisible());

    EXPECT_TRUE (main.connectionRequiredLabel.isVisible());
    EXPECT_EQ (main.connectionRequiredLabel.getText(), "Connection to quorvel required.");
    // The alpha of 0xcc is 204 of 255, so the cover is 80% opaque and the controls under it still
    // show through.
    EXPECT_EQ (main.connectionRequiredLabel.findColour (juce::Label::backgroundColourId).getARGB(), 0xcc1c1c1cu);
    EXPECT_TRUE (main.connectionRequiredLabel.isAlwaysOnTop());
    EXPECT_EQ (main.connectionPanel.statusLabel.getText(), "Status: Disconnected");

    // The start-up address lands in the GUI components tree, unvalidated.
    EXPECT_EQ (main.guiComponents[GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP], juce::var ("192.168.1.250"));
    // The gain timer runs from the start, link or no link, while the heartbeat must wait for a
    // connection.
    EXPECT_TRUE (main.isTimerRunning (MainComponent::hardwareGainTimerId));
    EXPECT_FALSE (main.shownLink().isHeartbeatRunning());
}

TEST (MainComponent, SectionsAndSeparatorsAtTheDefaultSize)
{
    Fixture f;
    auto& main = f.create();

    // The side margins are 30 each, so the width is 1100 - 2 * 30 = 1040. The header ends at 10 +
    // 60 = 70, where the connection panel starts; that one ends at 70 + 64 = 134, where the cover
    // starts.
    EXPECT_EQ (main.header.getBounds(), juce::Rectangle<int> (30, 10, 1040, 60));
    EXPECT_EQ (main.connectionPanel.getBounds(), juce::Rectangle<int> (30, 70, 1040, 64));
    // The cover runs to the bottom edge, 134 + 526 = 660, so it lies over the bypass, static, live
    // and footer sections but leaves the connection panel free.
    EXPECT_EQ (main.connectionRequiredLabel.getBounds(), juce::Rectangle<int> (30, 134, 1040, 526));
    EXPECT_EQ (main.effectBypassPanel.getBounds(), juce::Rectangle<int> (30, 154, 1040, 83));
    EXPECT_EQ (main.staticFeaturesPanel.getBounds(), juce::Rectangle<int> (30, 242, 1040, 79));
    EXPECT_EQ (main.liveFeaturesPanel.getBounds(), juce::Rectangle<int> (30, 336, 1040, 265));
    EXPECT_EQ (main.footer.getBounds(), juce::Rectangle<int> (30, 616, 1040, 27));

    // Tied to the bounds above: 70 is the bottom of the header, 139 lies 5 below the connection
    // panel, and 242 and 321 are the top and bottom of the static features panel. A change of one
    // section's height moves the later lines too.
    const float separatorYs[] = { 70.0f, 139.0f, 242.0f, 321.0f };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (main.separatorLines[i].getStartY(), separatorYs[i]);
        EXPECT_EQ (main.separatorLines[i].getStartX(), 30.0f);
        EXPECT_EQ (main.separatorLines[i].getEndX(), 1070.0f);
    }

    // Painted: white lines on the dark background, from x = 30 to 1070 only. A line
    // on a whole y covers the rows above and below it by half (the first, thicker one more).
    // The cover would darken what lies under it.
    main.connectionRequiredLabel.setVisible (false);
    // The snapshot is taken at the default scale of 1, so a pixel in the image has the same
    // coordinates as in the component.
    const auto image = main.createComponentSnapshot ({ 0, 0, 1100, 660 }, true);
    const juce::uint32 background = 0xff1c1c1c;

    for (const auto y : { 70, 139, 242, 321 })
    {
        SCOPED_TRACE (y);

        // For the line at 70 these are rows 69 and 70.
        for (const auto row : { y - 1, y })
        {
            const auto onLine = image.getPixelAt (500, row);
            EXPECT_EQ (onLine.getRed(), onLine.getBlue());
            // White covering half of a row over 0x1c gives about (255 + 28) / 2 = 141, or 0x8d, so
            // 0x80 tells a line from the background with a little room for rounding. Equal red and
            // blue show that it is a neutral tone.
            EXPECT_GE (onLine.getRed(), 0x80);
        }

        // 15 and 1085 are the middles of the two 30 pixel margins, which the lines must not enter.
        EXPECT_EQ (image.getPixelAt (15, y).getARGB(), background);
        EXPECT_EQ (image.getPixelAt (1085, y).getARGB(), background);
    }

    // A smaller window clips the later sections instead of shrinking the earlier ones.
    main.setSize (600, 300);
    // 600 - 2 * 30 = 540 wide, with the height unchanged.
    EXPECT_EQ (main.header.getBounds(), juce::Rectangle<int> (30, 10, 540, 60));
    // The panel still starts at 242, and the window ends at 300, so 58 of its 79 pixels remain.
    // The sections after it start below the edge and get no height at all.
    EXPECT_EQ (main.staticFeaturesPanel.getBounds(), juce::Rectangle<int> (30, 242, 540, 58));
    EXPECT_EQ (main.liveFeaturesPanel.getHeight(), 0);
    EXPECT_EQ (main.footer.getHeight(), 0);
}

TEST (MainComponent, TheCoverTakesClicksUntilTheLinkIsUp)
{
    Fixture f;
    auto& main = f.create();
    // getComponentAt finds nothing in a component that is itself invisible, and a new component
    // starts that way.
    main.setVisible (true);

    // The toggle's bounds are relative to its own parent, so the point goes through screen
    // coordinates to become one relative to the main component.
    const auto onToggle = main.effectBypassPanel.bypassToggles[0]->getScreenBounds().getCentre() - main.getScreenPosition();
    EXPECT_EQ (main.getComponentAt (onToggle), &main.connectionRequiredLabel);

    // Adding the panel's position is enough here because the button's bounds are relative to the
    // panel, which is placed directly in the main component.
    const auto onConnect = main.connectionPanel.connectButton.getBounds().getCentre() + main.connectionPanel.getPosition();
    EXPECT_EQ (main.getComponentAt (onConnect), &main.connectionPanel.connectButton);

    main.connectionRequiredLabel.setVisible (false);
    // The same point now hits the toggle, which proves that the cover took the click before and
    // that the point was not simply off target.
    EXPECT_EQ (main.getComponentAt (onToggle), main.effectBypassPanel.bypassToggles[0].get());
}

TEST (MainComponent, FirstStartShowsTheNetworkNoticeOnceTheLoopRuns)
{
    Fixture f;
    auto& main = f.create();
    auto& notice = *main.networkSecurityAlert;

    // Construction alone must not show the notice; it comes from the message loop.
    EXPECT_FALSE (notice.isVisible());
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return notice.isVisible(); }));
    EXPECT_EQ (notice.windowType, OK_DONT_SHOW_AGAIN);
    EXPECT_EQ (notice.messageLabel.getText(),
               "DISCLAIMER: \n\nPlease ensure a secure network to avoid unauthorized access and unwanted modifications to the parameters of the quorvel.");
    EXPECT_EQ (notice.okButton.getButtonText(), "Ok");
    EXPECT_EQ (notice.okDontShowAgainButton.getButtonText(), "Ok, do not show again");

    // triggerClick only posts the click, so the loop has to be pumped before the window can close.
    notice.okButton.triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! notice.isVisible(); }));
    // The plain Ok closes the notice for now and leaves the flag alone; the other button is the
    // one that sets it.
    EXPECT_FALSE (main.dontShowNetworkSecurityDisclaimerAgain);
}

TEST (MainComponent, ClosingRightAfterStartDoesNotShowTheNotice)
{
    Fixture f;
    auto& desktop = juce::Desktop::getInstance();
    // Counted before the component exists, so that a window left behind by it shows up as a
    // difference at the end.
    const auto windowsBefore = desktop.getNumComponents();

    auto& main = f.create();
    auto& notice = *main.networkSecurityAlert;
    // Without a pending timer the test would pass without proving anything, so both preconditions
    // are asserted first.
    ASSERT_TRUE (main.isTimerRunning (MainComponent::noticeTimerId)); // on its way
    ASSERT_FALSE (notice.isVisible());

    // Notes whether the notice ever shows, until it goes with its owner.
    struct VisibilityWatch : juce::ComponentListener
    {
        explicit VisibilityWatch (juce::Component& c) : watched (&c) { c.addComponentListener (this); }
        // The listener may outlive the notice, so it unregisters only while the notice still
        // exists.
        ~VisibilityWatch() override { if (watched != nullptr) watched->removeComponentListener (this); }
        // Latched: once the notice has been visible, hiding it again does not clear the flag.
        void componentVisibilityChanged (juce::Component& c) override { shown = shown || c.isVisible(); }
        // Clearing the pointer keeps the destructor off the deleted notice, and doubles as the
        // sign that the notice was destroyed with its owner.
        void componentBeingDeleted (juce::Component& c) override { c.removeComponentListener (this); watched = nullptr; }
        juce::Component* watched;
        bool shown = false;
    } watch (notice);

    // From here on the references to the main component and the notice are dead; what follows
    // looks at the watch and the desktop instead.
    f.main.reset(); // before the loop has run once
    TestHelpers::runPostedMessages();
    TestHelpers::pumpFor (10 * MainComponent::noticePollMs); // long past the first poll that would show it

    EXPECT_FALSE (watch.shown);
    EXPECT_EQ (watch.watched, nullptr) << "the notice outlived the main component";

    // Collects name and bounds of any window still visible, so that a failure says which one it
    // was.
    juce::StringArray shown;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->isVisible())
            shown.add (c->getName() + " " + c->getBounds().toString());

    EXPECT_TRUE (shown.isEmpty()) << shown.joinIntoString (" | ");
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
}

TEST (MainComponent, SettingsAreRestoredAndWrittenBack)
{
    Fixture f;
    const auto presetFolder = f.config.folder.getChildFile ("presets");
    presetFolder.createDirectory();
    const auto presetFile = presetFolder.getChildFile ("Stage.xml");
    presetFile.replaceWithText ("<Stage/>");

    // Filled in before create(), which hands this same settings object to the component.
    auto& s = f.settings();
    s.setValue (PersistKeys::quorvelIp.toString(), "10.0.0.7");
    s.setValue (PersistKeys::computerIp.toString(), "10.0.0.20");
    s.setValue (PersistKeys::dontShowPresetDisclaimerAgain.toString(), true);
    s.setValue (PersistKeys::dontShowApplyAlertAgain.toString(), true);
    s.setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);
    // The path of the file, not of its folder; the folder is what must come back, here and in the
    // stored setting at the end.
    s.setValue (PersistKeys::lastOpenedPresetDirectory.toString(), presetFile.getFullPathName());

    auto& main = f.create();
    TestHelpers::runPostedMessages();

    EXPECT_EQ (main.connectionPanel.quorvelIpLabel.getText(), "10.0.0.7");
    EXPECT_EQ (main.guiComponents[GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP], juce::var ("10.0.0.7"));
    EXPECT_EQ (main.connectionPanel.computerIpComboBox.getText(), "10.0.0.20");
    EXPECT_TRUE (main.header.dontShowPresetDisclaimerAgain);
    EXPECT_TRUE (main.staticFeaturesPanel.dontShowApplyAlert);
    EXPECT_TRUE (main.dontShowNetworkSecurityDisclaimerAgain);
    EXPECT_FALSE (main.networkSecurityAlert->isVisible());
    // A remembered file stands for its folder.
    EXPECT_EQ (main.presetManager.getLastOpenedPresetDirectory(), presetFolder);

    main.connectionPanel.quorvelIpLabel.setText ("10.0.0.8", juce::sendNotification);
    // Set without telling any listener, and still expected in the file, so saving must not depend
    // on a change callback of the box.
    main.connectionPanel.computerIpComboBox.setText ("10.0.0.21", juce::dontSendNotification);
    TestHelpers::clickAndWait (main.footer.enableAllWarningsButton);
    // Has to come before the stored values are read: storedSetting parses the file on disk, and
    // that is written once the component is gone and the files are closed.
    f.endRun();

    auto value = Fixture::storedSetting;
    EXPECT_EQ (value (PersistKeys::quorvelIp), "10.0.0.8");
    EXPECT_EQ (value (PersistKeys::computerIp), "10.0.0.21");
    // Flags are stored as "1" or "0". All three were set at the start, and the click on the
    // warnings button turned them off.
    EXPECT_EQ (value (PersistKeys::dontShowPresetDisclaimerAgain), "0");
    EXPECT_EQ (value (PersistKeys::dontShowApplyAlertAgain), "0");
    EXPECT_EQ (value (PersistKeys::dontShowNetworkSecurityDisclaimerAgain), "0");
    EXPECT_EQ (value (PersistKeys::lastOpenedPresetDirectory), presetFolder.getFullPathName());
}

TEST (MainComponent, AddressesForThisRunAreShownButNotSaved)
{
    // Untouched, the saved addresses survive the run; one the user typed over
    // the run's address is saved as any typed address is.
    for (const bool userTypesADeviceAddress : { false, true })
    {
        SCOPED_TRACE (userTypesADeviceAddress ? "user typed a device address" : "untouched");
        Fixture f;
        f.settings().setValue (PersistKeys::quorvelIp.toString(), "10.0.0.7");
        f.settings().setValue (PersistKeys::computerIp.toString(), "10.0.0.20");
        f.settings().setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);

        // The first address appears in the device label and the second in the computer box, both
        // in place of the saved ones.
        auto& main = f.create ({ "127.0.0.1", "127.0.0.2", {} });
        TestHelpers::pumpFor (50);

        EXPECT_EQ (main.connectionPanel.quorvelIpLabel.getText(), "127.0.0.1");
        EXPECT_EQ (main.guiComponents[GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP], juce::var ("127.0.0.1"));
        EXPECT_EQ (main.connectionPanel.computerIpComboBox.getText(), "127.0.0.2");

        // Sent with notification, as typing would be, so the component learns that the address is
        // now the user's own.
        if (userTypesADeviceAddress)
            main.connectionPanel.quorvelIpLabel.setText ("10.0.0.9", juce::sendNotification);

        f.endRun();

        EXPECT_EQ (f.storedSetting (PersistKeys::quorvelIp), userTypesADeviceAddress ? "10.0.0.9" : "10.0.0.7");
        EXPECT_EQ (f.storedSetting (PersistKeys::computerIp), "10.0.0.20");
    }
}

TEST (MainComponent, FlagsAreKeptAcrossRunsUntilEnableAllWarnings)
{
    // One fixture serves three components in a row, so each finds the flags its predecessor left
    // in the settings.
    Fixture f;

    {
        auto& main = f.create();
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return main.networkSecurityAlert->isVisible(); }));
        main.networkSecurityAlert->okDontShowAgainButton.triggerClick();
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return main.dontShowNetworkSecurityDisclaimerAgain; }));
        // Set directly, without going through the alerts that normally set them; what counts here
        // is that they survive the restart.
        main.header.dontShowPresetDisclaimerAgain = true;
        main.staticFeaturesPanel.dontShowApplyAlert = true;
        // Only the component goes. The settings object stays open, so the next run reads what this
        // one stored on its way out, without a trip through the file.
        f.main.reset();
    }

    {
        auto& main = f.create();
        TestHelpers::runPostedMessages();
        EXPECT_FALSE (main.networkSecurityAlert->isVisible());
        EXPECT_TRUE (main.header.dontShowPresetDisclaimerAgain);
        EXPECT_TRUE (main.staticFeaturesPanel.dontShowApplyAlert);

        main.footer.enableAllWarningsButton.triggerClick();
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! main.dontShowNetworkSecurityDisclaimerAgain; }));
        EXPECT_FALSE (main.header.dontShowPresetDisclaimerAgain);
        EXPECT_FALSE (main.staticFeaturesPanel.dontShowApplyAlert);
        f.main.reset();
    }

    auto& main = f.create();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return main.networkSecurityAlert->isVisible(); }));
}

TEST (MainComponent, AMissingPresetFolderAndAnInvalidAddressAreKeptAsTheyAre)
{
    Fixture f;
    // The folder is never created, so the path can only survive if it is taken over without
    // checking that it exists.
    const auto missing = f.config.folder.getChildFile ("gone/presets").getFullPathName();
    f.settings().setValue (PersistKeys::lastOpenedPresetDirectory.toString(), missing);
    // 300 is above 255, the highest value one part of an IPv4 address can have.
    f.settings().setValue (PersistKeys::quorvelIp.toString(), "10.0.0.300");

    auto& main = f.create();
    EXPECT_EQ (main.presetManager.getLastOpenedPresetDirectory().getFullPathName(), missing);

    // Reported by the connection panel's own check once the loop runs, and still written into the tree.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return main.connectionPanel.errorHandler.alertWindow->isVisible(); }));
    EXPECT_EQ (main.guiComponents[GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP], juce::var ("10.0.0.300"));
}

TEST (MainComponent, AStartUpErrorIsShownCentredOverTheMainWindowOnScreen)
{
    Fixture f;
    f.settings().setValue (PersistKeys::quorvelIp.toString(), "10.0.0.300");
    f.settings().setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);

    // As the program builds its window: the content inside the window's constructor, then centred and shown.
    struct Window : juce::DocumentWindow
    {
        explicit Window (juce::PropertiesFile& settings)
            : DocumentWindow ("quorvelControl", juce::Colours::black, DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            // The window owns the content and takes its size from it. At this point the window is
            // neither centred nor shown, so an alert placed during the content's constructor would
            // refer to a position that is about to change.
            setContentOwned (new MainComponent (settings), true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }
    };

    // The window owns the main component here, so the fixture's own pointer stays null. The
    // component uses the fixture's settings, so the window must go before the fixture does.
    auto window = std::make_unique<Window> (f.settings());
    auto& main = *dynamic_cast<MainComponent*> (window->getContentComponent());
    auto& alert = *main.connectionPanel.errorHandler.alertWindow;
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return alert.isVisible(); }));

    const auto bounds = alert.getScreenBounds();
    // Passing true limits the area to the parts of the displays that task bars and the like leave
    // free.
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).contains (bounds)) << bounds.toString();
    // One pixel of distance is allowed because halving an odd width or height rounds.
    EXPECT_LE (bounds.getCentre().getDistanceFrom (window->getScreenBounds().getCentre()), 1) << bounds.toString();
    window.reset();
}

TEST (MainComponent, UserPresetsAreListedAgainAfterARestart)
{
    Fixture f;
    const auto folder = f.config.folder.getChildFile ("my presets");
    ASSERT_TRUE (folder.createDirectory());
    // The file name is the preset name plus .xml, which is how the saved preset is found again
    // below too.
    auto fileFor = [&] (const juce::String& name) { return folder.getChildFile (name + ".xml"); };

    for (const auto* name : { "Talk", "Church", "Stage" })
        ASSERT_TRUE (PresetFile::write (PresetManager::createFactoryPreset (name, "3.0", "7.0", "1", "0", "0.4", "150.0", "0"), fileFor (name)));

    {
        auto& main = f.create();
        auto& manager = main.presetManager;
        auto& box = main.header.presetBox;
        // Stands in for the file dialogs, so each load or save below is followed by an answer with
        // the chosen file or folder.
        PresetTestSupport::FakeFileDialogs dialogs (manager);

        for (const auto* name : { "Talk", "Church", "Stage" })
        {
            manager.loadPresetFromXml (box);
            dialogs.answer (fileFor (name));

            // "Church" is already in the list as a factory preset, so loading it asks first;
            // "Talk" and "Stage" are new names and load without a question.
            if (manager.replaceAlertWindow->isVisible())
                TestHelpers::clickAndWait (manager.replaceAlertWindow->okButton); // the factory "Church"
        }

        // The dialog for this save is answered with a folder, and the file in it takes its name
        // from the preset.
        manager.savePreset (PresetManager::createFactoryPreset ("Saved", "3.0", "8.0", "1", "0", "0.4", "150.0", "0"), "Saved", box, false);
        dialogs.answer (folder);
        ASSERT_TRUE (fileFor ("Saved").existsAsFile());
        TestHelpers::pumpFor (50);
        f.main.reset();
    }

    // A file deleted in between is left out; the others keep their places.
    ASSERT_TRUE (fileFor ("Talk").deleteFile());
    auto& main = f.create();
    const auto names = main.presetManager.getPresetNames();
    // "Church" keeps its factory place at index 5 although its content was replaced, and "Stage"
    // and "Saved" follow "Load Preset..." in the order they were added, with no gap where "Talk"
    // was.
    EXPECT_EQ (names, juce::StringArray ({ "Default Mic Preset", "Dynamic Mic", "Condenser Mic", "Wireless Mic", "Podcast", "Church",
                                           "Default Line Preset", "New Preset", "Load Preset...", "Stage", "Saved" }));
    // 7.0 is the value written into the user's files above, so the entry at this place comes from
    // the file and not from the built-in list.
    EXPECT_EQ (main.presetManager.presetHolder.getChild (5).getProperty (QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX), juce::var ("7.0"));
    EXPECT_TRUE (PresetTestSupport::boxMatchesList (main.header.presetBox, main.presetManager));
}

TEST (MainComponent, ReconnectBoxIsOffByDefaultAndKeptAcrossRuns)
{
    Fixture f;
    // The key is spelled out, so a change of the name under which the setting is stored fails here
    // instead of silently losing users' choices.
    auto storedValue = [] { return Fixture::storedSetting ("persist.autoReconnect"); };

    EXPECT_FALSE (f.create().connectionPanel.autoReconnectToggle.getToggleState());
    // Closing the files as well means that the next create() opens them again and restores the box
    // from disk.
    f.endRun();
    // The untouched default is written out as "0", not left out of the file, which would read
    // "<missing>".
    EXPECT_EQ (storedValue(), "0");

    f.create().connectionPanel.autoReconnectToggle.triggerClick();
    // The click arrives through the loop. Ending the run before the box has changed would store
    // the old state.
    TestHelpers::pumpUntil ([&] { return f.main->connectionPanel.autoReconnectToggle.getToggleState(); });
    f.endRun();
    EXPECT_EQ (storedValue(), "1");

    EXPECT_TRUE (f.create().connectionPanel.autoReconnectToggle.getToggleState());
}

TEST (MainComponent, APresetChosenInTheHeaderReachesTheScreenAndTheDevice)
{
    Fixture f;
    auto& main = f.create();
    f.linkSenderToPeer();
    // With the disclaimer off, the selection below is applied at once instead of waiting for an
    // answer.
    main.header.dontShowPresetDisclaimerAgain = true;
    auto& staticPanel = main.staticFeaturesPanel;
    auto& deEsser = *main.effectBypassPanel.bypassToggles[4];

    // A device at mic level, pre-amp +6dB, phantom power off, the de-esser bypassed.
    f.reportInt ("LineLevelModeActive", 0);
    // State 1 lights the LED at index 1, the +6dB one; the preset will ask for index 2.
    f.reportInt ("PreAmpState", 1);
    f.reportInt ("PhantomPowerState", 0);
    f.reportInt ("DeEsserBypassed", 1);
    f.reportFloat ("AdaptiveGainMin", 3.0f);
    f.reportFloat ("AdaptiveGainMax", 9.0f);
    ASSERT_TRUE (deEsser.getToggleState());
    // Empties the peer's list, so that the lines collected later come from the preset alone.
    f.sent();

    // "Podcast" holds its values as texts, as every preset does.
    const auto podcast = main.presetManager.presetHolder.getChild (4);
    ASSERT_EQ (podcast.getType().toString(), "Podcast");
    ASSERT_TRUE (podcast[QuorvelStatePropertyIds::DENOISER_STRENGTH].isString());
    // The box reports its change asynchronously. sent() runs posted messages before it sends its
    // marker, so the preset's messages are out by the time it returns.
    main.header.presetBox.setSelectedItemIndex (4, juce::sendNotification);
    const auto sent = f.sent();

    // Texts go out as float32.
    for (const auto& line : sent)
        EXPECT_EQ (line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false), "f") << line;

    // Compares the start of a line only, so digits after the expected ones do not matter, for
    // instance when 0.15 is printed with float32 rounding.
    auto sentLine = [&] (const juce::String& start)
    {
        for (const auto& line : sent)
            if (line.startsWith (start))
                return true;

        return false;
    };

    EXPECT_TRUE (sentLine ("/quorvel/DenoiserStrength f 0.15")) << sent.joinIntoString ("\n");
    EXPECT_TRUE (sentLine ("/quorvel/LowCutFrequencyInHz f 100.0"));
    EXPECT_TRUE (sentLine ("/quorvel/AdaptiveGainMax f 12.0"));
    // Even an on/off value goes out as a float, 0.0 for not bypassed.
    EXPECT_TRUE (sentLine ("/quorvel/DeEsserBypassed f 0.0"));

    // The staged pre-amp "2" rings +20dB beside the device's +6dB; staged phantom power rings its LED.
    EXPECT_TRUE (staticPanel.preAmpLeds[1].isLit);
    // The lit LED follows what the device reported, the ring what is staged. The device has not
    // confirmed anything yet, so index 1 stays lit and index 2 gets a ring only.
    EXPECT_FALSE (staticPanel.preAmpLeds[2].isLit);
    EXPECT_TRUE (staticPanel.preAmpLeds[2].showRing);
    EXPECT_FALSE (staticPanel.preAmpLeds[1].showRing);
    EXPECT_FALSE (staticPanel.phantomPowerLed.isLit);
    EXPECT_TRUE (staticPanel.phantomPowerLed.showRing);

    // The bypass values reach the toggles.
    EXPECT_FALSE (deEsser.getToggleState());
    // The strength of 0.15 is shown as a percentage, 0.15 * 100 = 15. The tolerance absorbs the
    // error from 0.15 having no exact binary form.
    EXPECT_NEAR (main.liveFeaturesPanel.denoiserSlider.getValue(), 15.0, 1.0e-4);
}
