// "Apply New Settings" sends every staged value with the type that the panel's
// own control sends for it, however the value entered the GUI components tree:
// a click, a device report (the dispatcher's doubles) or a preset (text).

#include "../app/MainComponentFixture.h"
#include "presets/PresetFile.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    namespace G = GuiComponentPropertyIds;

    using Types = std::map<juce::String, juce::String>; // message name -> OSC type tags

    Types typesOf (const juce::StringArray& lines)
    {
        Types types;

        for (const auto& line : lines)
        {
            juce::StringArray parts;
            parts.addTokens (line, " ", "");
            types[parts[0].fromLastOccurrenceOf ("/", false, false)] = parts.size() > 1 ? parts[1] : juce::String();
        }

        return types;
    }

    // Linked both ways, uncovered, applying without the warning.
    void prepare (MainComponentFixture& f)
    {
        auto& main = f.create();
        f.linkSenderToPeer();
        ASSERT_NE (TestHelpers::connectReceiverOnFreePort (main.oscInterface()), 0);
        main.staticFeaturesPanel.dontShowApplyAlert = true;
        main.header.dontShowPresetDisclaimerAgain = true;
        main.connectionRequiredLabel.setVisible (false);
        f.sent();
    }

    // The live panel's staged controls, each clicked once; returns the types their own sends carried.
    Types clickLiveControls (MainComponentFixture& f)
    {
        auto& live = f.main->liveFeaturesPanel;
        live.outputPadComboBox.setSelectedItemIndex (2, juce::sendNotificationSync);
        TestHelpers::clickAndWait (live.englishCalibrationToggle);
        TestHelpers::clickAndWait (live.audioRecorderButton);
        TestHelpers::clickAndWait (live.calibrationButton);
        f.peer.waitForMessages (6);
        return typesOf (f.sent());
    }

    // "Apply New Settings", and the staged send it makes (the command comes 200 ms later).
    Types applyAndCollect (MainComponentFixture& f, size_t rows)
    {
        auto& panel = f.main->staticFeaturesPanel;
        panel.setApplyButtonEnabled (true);
        TestHelpers::clickAndWait (panel.applyButton);
        EXPECT_TRUE (f.peer.waitForMessages (rows + 1));
        const auto lines = f.sent();
        EXPECT_EQ (lines[lines.size() - 1], "/quorvel/UpdateQuorvelerStates ");
        return typesOf (lines);
    }

    // The catalogue's type of each row of the staged send, as the panels' clicks send it.
    const Types catalogue {
        { G::PRE_AMP_GUI_STATE.toString(), "f" },
        { G::PHANTOM_POWER_GUI_STATE.toString(), "i" },
        { G::PAD_GAIN_MULTIPLIER_GUI_STATE.toString(), "s" },
        { G::ENGLISH_CALIBRATION_STATE.toString(), "s" },
        { G::AUDIO_RECORDER_BUTTON.toString(), "f" },
        { G::CALIBRATION_BUTTON.toString(), "f" },
    };

    void expectCatalogueTypes (const Types& sent)
    {
        for (const auto& [name, type] : catalogue)
        {
            SCOPED_TRACE (name);
            ASSERT_EQ (sent.count (name), 1u) << "not in the staged send";
            EXPECT_EQ (sent.at (name), type);
        }

        EXPECT_EQ (sent.count (G::SET_STATIC_QUORVEL_IP.toString()), 0u);
    }
} // namespace

TEST (StagedSendTypes, AfterClicksEachRowHasThePanelsOwnType)
{
    MainComponentFixture f;
    prepare (f);
    auto& panel = f.main->staticFeaturesPanel;

    // The live controls send at once: the staged send must repeat their types.
    const auto ownSends = clickLiveControls (f);

    for (const auto* name : { "ApplyOutputPadGainMultiplier", "ApplyEnableEnglishCalibration", "AudioRecorderButton", "CalibrationMultiButton" })
        EXPECT_EQ (ownSends.at (name), catalogue.at (name)) << name;

    // 48V and Gain only stage; the value each click stores is the kind it sends with.
    TestHelpers::clickAndWait (panel.preAmpGainButton);
    TestHelpers::clickAndWait (panel.phantomPowerButton);
    EXPECT_TRUE (f.main->guiComponents[G::PRE_AMP_GUI_STATE].isDouble());
    EXPECT_TRUE (f.main->guiComponents[G::PHANTOM_POWER_GUI_STATE].isInt());

    expectCatalogueTypes (applyAndCollect (f, catalogue.size()));
}

TEST (StagedSendTypes, AfterAPresetLoadOrADeviceReportTheTypesStayTheSame)
{
    struct Case
    {
        const char* what;
        bool loadPreset;
    };

    for (const auto& c : { Case { "staged values from the device's report (doubles)", false },
                           Case { "staged values from a preset file (text)", true } })
    {
        SCOPED_TRACE (c.what);
        MainComponentFixture f;
        prepare (f);
        auto& main = *f.main;
        clickLiveControls (f);

        // The device's report stages its own values: the dispatcher writes them as doubles.
        f.reportInt ("LineLevelModeActive", 0);
        f.reportInt ("PreAmpState", 1);
        f.reportInt ("PhantomPowerState", 0);
        f.sent();

        if (c.loadPreset)
        {
            PresetTestSupport::ScopedTempFolder temp;
            PresetTestSupport::FakeFileDialogs dialogs (main.presetManager);
            const auto file = temp.folder.getChildFile ("Loud.xml");
            ASSERT_TRUE (PresetFile::write (PresetManager::createFactoryPreset ("Loud", "3.0", "12.0", "2", "1", "0.15", "100.0", "0"), file));

            main.header.presetBox.setSelectedItemIndex (8, juce::sendNotification);
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return dialogs.isOpen(); }));
            dialogs.answer (file);
            TestHelpers::runPostedMessages();

            // The preset put text into the tree.
            ASSERT_EQ (main.guiComponents[G::PRE_AMP_GUI_STATE], juce::var ("2"));
            ASSERT_EQ (main.guiComponents[G::PHANTOM_POWER_GUI_STATE], juce::var ("1"));
        }
        else
        {
            ASSERT_TRUE (main.guiComponents[G::PHANTOM_POWER_GUI_STATE].isDouble());
        }

        f.sent();
        const auto sent = applyAndCollect (f, catalogue.size());
        expectCatalogueTypes (sent);
    }
}

TEST (StagedSendTypes, TheValuesKeepTheirNumbers)
{
    MainComponentFixture f;
    prepare (f);
    auto& main = *f.main;

    // Text from a preset becomes the number it says.
    main.guiComponents.setProperty (G::PRE_AMP_GUI_STATE, "2", nullptr);
    main.guiComponents.setProperty (G::PHANTOM_POWER_GUI_STATE, "1", nullptr);
    f.sent();
    main.staticFeaturesPanel.setApplyButtonEnabled (true);
    TestHelpers::clickAndWait (main.staticFeaturesPanel.applyButton);
    ASSERT_TRUE (f.peer.waitForMessages (3));
    const juce::StringArray expected { "/quorvel/ApplyPreAmpState f " + juce::var (2.0).toString(),
                                       "/quorvel/ApplyPhantomPowerState i 1", "/quorvel/UpdateQuorvelerStates " };
    EXPECT_EQ (f.sent(), expected);
}
