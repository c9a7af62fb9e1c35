// Preset files are checked whole before anything of them is listed, shown or
// sent: a bad file is refused with its first bad value, and a file that was
// listed before stays, marked unreadable, until it loads again.

#include "../app/MainComponentFixture.h"
#include "presets/PresetCheck.h"
#include "presets/PresetFile.h"
#include "presets/PresetTestSupport.h"
#include "link/DeviceSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace PresetTestSupport;

namespace
{
    namespace Q = QuorvelStatePropertyIds;
    namespace G = GuiComponentPropertyIds;

    // After the name come the lower and upper gain, the pre-amp option, phantom power, the
    // denoiser strength, the low cut in Hz and the level mode, where 0 is mic and 1 is line. All
    // are text, as in a preset file.
    juce::ValueTree micPresetNamed (const juce::String& name)
    {
        return PresetManager::createFactoryPreset (name, "3.0", "9.0", "1", "0", "0.28", "155.0", "0");
    }

    juce::ValueTree micPreset() { return micPresetNamed ("Stage"); }
    juce::ValueTree linePreset() { return PresetManager::createFactoryPreset ("Stage", "-2.0", "2.0", "1", "0", "0.28", "155.0", "1"); }

    // A preset with one attribute set (or, with an empty value name, removed).
    std::function<juce::ValueTree()> with (std::function<juce::ValueTree()> make, const char* name, const char* value)
    {
        // A null value removes the attribute, while "" keeps it without content; the check reports
        // these as two different problems. The lambda keeps the bare pointers, so name and value
        // must be string literals or live as long as the function does.
        return [make, name, value]
        {
            // Built anew on each call. Copies of a ValueTree share their data, so changing a
            // shared preset would carry one case's fault into the next.
            auto preset = make();

            if (value == nullptr)
                preset.removeProperty (name, nullptr);
            else
                preset.setProperty (name, value, nullptr);

            return preset;
        };
    }

    // Stands before the file name and the problem in the error window, and is compared to the
    // letter, spaces included.
    const juce::String refusedPrefix ("ERROR: \n \nThis preset file can not be used; nothing was loaded or sent. \n");
} // namespace

TEST (PresetCheck, EachBadFileIsRefusedWithItsFirstBadValue)
{
    // A case fills either preset or text. When both are set, preset is the one used.
    struct Case
    {
        const char* what;
        std::function<juce::ValueTree()> preset; // written as the program writes presets
        const char* text;                        // or these bytes, when there is no preset
        const char* problem;
    };

    auto mic = [] { return micPreset(); };
    auto line = [] { return linePreset(); };

    // The same number can pass in one mode and fail in the other: an upper gain of 9 fits the mic
    // scale of 0 to 16, but not the line scale of -3 to 3. Bands are counted from 1 in the
    // messages, so the seventh number of a gains text is band 7.
    const Case cases[] = {
        // Each value outside the device's range, with the limits of the preset's own level mode.
        { "range top above the scale", with (mic, "AdaptiveGainMax", "90"), nullptr,
          "AdaptiveGainMax is 90; it must lie between 0 and 16 in mic-level mode." },
        { "range bottom below the scale", with (mic, "AdaptiveGainMin", "-1"), nullptr,
          "AdaptiveGainMin is -1; it must lie between 0 and 16 in mic-level mode." },
        { "a mic-level range in a line-level preset", with (line, "AdaptiveGainMax", "9"), nullptr,
          "AdaptiveGainMax is 9; it must lie between -3 and 3 in line-level mode." },
        { "denoiser above 1", with (mic, "DenoiserStrength", "1.5"), nullptr,
          "DenoiserStrength is 1.5; it must lie between 0 and 1 in mic-level mode." },
        { "low cut far above the slider", with (mic, "LowCutFrequencyInHz", "5000"), nullptr,
          "LowCutFrequencyInHz is 5000; it must lie between 100 and 300 in mic-level mode." },
        { "low cut just below the slider", with (mic, "LowCutFrequencyInHz", "99.5"), nullptr,
          "LowCutFrequencyInHz is 99.5; it must lie between 100 and 300 in mic-level mode." },
        { "a band above +6 dB", with (mic, "GraphicEqGains", "0,0,0,0,0,0,9,0"), nullptr,
          "GraphicEqGains band 7 is 9 dB; it must lie between -9 and 6 dB." },
        { "a band below -9 dB", with (mic, "GraphicEqGains", "-10"), nullptr,
          "GraphicEqGains band 1 is -10 dB; it must lie between -9 and 6 dB." },
        { "more bands than the device has", with (mic, "GraphicEqGains", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"), nullptr,
          "GraphicEqGains has 24 bands; the quorvel has 23." },
        { "a band that is no number", with (mic, "GraphicEqGains", "1,x,3"), nullptr,
          "GraphicEqGains band 2 is not a number: \"x\"." },
        { "a bypass flag other than 0 or 1", with (mic, "CompressorBypassed", "2"), nullptr,
          "CompressorBypassed is 2; it must be 0 or 1." },
        { "a pre-amp option beyond +20 dB", with (mic, "ApplyPreAmpState", "3"), nullptr,
          "ApplyPreAmpState is 3; it must be 0, 1 or 2." },
        { "a pre-amp option between two", with (mic, "ApplyPreAmpState", "1.5"), nullptr,
          "ApplyPreAmpState is 1.5; it must be 0, 1 or 2." },
        { "48V other than 0 or 1", with (mic, "ApplyPhantomPowerState", "48"), nullptr,
          "ApplyPhantomPowerState is 48; it must be 0 or 1." },
        { "a level mode other than 0 or 1", with (mic, "LineLevelModeActive", "2"), nullptr,
          "LineLevelModeActive is 2; it must be 0 or 1." },
        { "not a number", with (mic, "LowCutFrequencyInHz", "abc"), nullptr,
          "LowCutFrequencyInHz is not a number: \"abc\"." },
        { "nan reads as no number", with (mic, "DenoiserStrength", "nan"), nullptr,
          "DenoiserStrength is not a number: \"nan\"." },
        // Several faults: the first in the file's order is named.
        { "first bad value first", [] {
              // The low cut is set first here, yet the gain is the one named. Both attributes
              // already exist, and setting an existing property keeps its place in the tree, so
              // the order of these calls does not count.
              auto p = micPreset();
              p.setProperty ("LowCutFrequencyInHz", "5000", nullptr);
              p.setProperty ("AdaptiveGainMax", "90", nullptr);
              return p; }, nullptr,
          "AdaptiveGainMax is 90; it must lie between 0 and 16 in mic-level mode." },
        // The range's two ends in the wrong order.
        { "min above max", [] {
              // Both numbers lie within 0 to 16, so only comparing the two ends with each other
              // can refuse this preset.
              auto p = micPreset();
              p.setProperty ("AdaptiveGainMin", "9", nullptr);
              p.setProperty ("AdaptiveGainMax", "3", nullptr);
              return p; }, nullptr,
          "AdaptiveGainMin 9 is above AdaptiveGainMax 3." },
        // Missing values.
        { "one end of the range missing", with (mic, "AdaptiveGainMin", nullptr), nullptr,
          "AdaptiveGainMin is missing; AdaptiveGainMax needs it." },
        { "a value left empty", with (mic, "DenoiserStrength", ""), nullptr, "DenoiserStrength has no value." },
        // Names a preset does not have: they would land in the program's trees and some go to the device.
        { "a staged button", with (mic, "CalibrationMultiButton", "1"), nullptr,
          "The file is not a preset: CalibrationMultiButton is not a preset setting." },
        { "a band in its wire form", with (mic, "IntCodedGraphicEqBandGain", "99999"), nullptr,
          "The file is not a preset: IntCodedGraphicEqBandGain is not a preset setting." },
        { "a name no part of the program knows", with (mic, "SomethingNew", "7"), nullptr,
          "The file is not a preset: SomethingNew is not a preset setting." },
        // Not a preset at all.
        { "not XML", nullptr, "LowCutFrequencyInHz=5000", "The file is not a preset: it is not a readable XML document." },
        { "empty", nullptr, "", "The file is empty." },
        { "blank lines only", nullptr, "\r\n  \r\n", "The file is empty." },
        { "a broken element", nullptr, "<Stage LowCutFrequencyInHz=\"150\"", "The file is not a preset: it is not a readable XML document." },
        { "another XML document", nullptr,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"persist.quorvel.ip\" val=\"10.0.0.7\"/>\n</PROPERTIES>\n",
          "The file is not a preset: its element PROPERTIES holds other elements." },
        { "another flat XML element", nullptr, "<html lang=\"en\"/>", "The file is not a preset: lang is not a preset setting." },
        { "an element without settings", nullptr, "<Stage/>", "The file holds no preset settings." },
    };

    ScopedTempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case overwrites the same file, so the file name has no part in the differing
        // results.
        const auto file = temp.folder.getChildFile ("Stage.xml");

        // PresetFile::write does not judge the values, which is how a bad preset gets into a file
        // here.
        if (c.preset != nullptr)
            ASSERT_TRUE (PresetFile::write (c.preset(), file));
        else
            ASSERT_TRUE (file.replaceWithText (c.text));

        const auto result = PresetCheck::readFile (file);
        EXPECT_FALSE (result.passed());
        // A refused file must hand out no tree at all, so that a caller cannot go on with the good
        // part of it.
        EXPECT_FALSE (result.preset.isValid());
        EXPECT_EQ (result.problem, juce::String (c.problem));
    }
}

TEST (PresetCheck, WhatTheProgramWritesAndTheEqualiserReadsIsAccepted)
{
    struct Case
    {
        const char* what;
        std::function<juce::ValueTree()> preset;
    };

    // The first two cases sit exactly on the limits, which therefore belong to the allowed range.
    // In "1,2," the closing comma must not count as a third band without a number.
    const Case cases[] = {
        { "mic level at the edges of the scale", [] { return PresetManager::createFactoryPreset ("Stage", "0", "16", "2", "1", "1", "300", "0"); } },
        { "line level at the edges of its scale", [] { return PresetManager::createFactoryPreset ("Stage", "-3", "3", "0", "0", "0", "100", "1"); } },
        { "a gains text with fewer bands", with (micPreset, "GraphicEqGains", "6,-9,0.5") },
        { "a gains text ending in a comma", with (micPreset, "GraphicEqGains", "1,2,") },
        { "flags written with a decimal point", with (micPreset, "VocalEqBypassed", "1.0") },
        { "a preset made before the level mode was recorded (listed, never applied)", with (micPreset, "LineLevelModeActive", nullptr) },
        { "only some settings, as a save before the device reported everything", [] {
              // Neither end of the gain range is present here, which is accepted; a single end
              // without its partner is refused.
              juce::ValueTree p ("Stage");
              p.setProperty ("LineLevelModeActive", "0", nullptr);
              p.setProperty ("DenoiserBypassed", "1", nullptr);
              return p; } },
    };

    ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("Stage.xml");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (PresetFile::write (c.preset(), file));
        const auto result = PresetCheck::readFile (file);
        EXPECT_TRUE (result.passed()) << result.problem;
        // The builder is called a second time for an equal tree. The same count of properties
        // shows that reading dropped none and added none.
        EXPECT_EQ (result.preset.getNumProperties(), c.preset().getNumProperties());
    }

    // Every factory preset, as the program would save it.
    PresetManager manager;

    // The loop ends two places before the first user preset, so the entries in between are not
    // taken for factory presets.
    for (int i = 0; i < PresetManager::firstUserPresetIndex - 2; ++i)
    {
        const auto factory = manager.presetHolder.getChild (i);
        SCOPED_TRACE (factory.getType().toString());
        juce::ValueTree saved ("Stage"); // a name a file can carry
        // Only the settings are copied. The tree's type becomes the name of the XML element, and a
        // factory name need not be valid as one.
        saved.copyPropertiesFrom (factory, nullptr);
        ASSERT_TRUE (PresetFile::write (saved, file));
        // Comparing the problem text instead of passed() prints the reason when a factory preset
        // is refused.
        EXPECT_EQ (PresetCheck::readFile (file).problem, "");
    }
}

// The check's limits are the scales of the controls that show the settings,
// so a preset that passes never sets a control beyond its ends.
TEST (PresetCheck, TheLimitsAreTheScalesOfTheControls)
{
    DeviceLink link;
    ShownDevice shown { link };
    juce::ValueTree gui ("GuiComponents");
    LiveFeaturesPanel live (shown, gui, link.oscInterface.quorvelStates);

    // The result of find is used without a check, so ask only for settings that DeviceSettings
    // knows.
    auto limits = [] (const juce::Identifier& id, bool lineLevel) { return DeviceSettings::find (id.toString())->limits (lineLevel); };
    // The scale turns the unit of the setting into that of the slider. For the denoiser, 0 to 1
    // times 100 gives the slider's 0 to 100.
    auto sameRange = [] (const juce::Slider& slider, DeviceSettings::Limits l, double scale)
    {
        return slider.getMinimum() == l.lowest * scale && slider.getMaximum() == l.highest * scale;
    };

    for (const auto lineLevel : { false, true })
    {
        SCOPED_TRACE (lineLevel ? "line level" : "mic level");
        // Must run before the comparison, as it gives the slider the range of the mode: 0 to 16
        // for mic, -3 to 3 for line.
        live.setAdaptiveGainScale (lineLevel);
        EXPECT_TRUE (sameRange (live.adaptiveGainSlider, limits (Q::ADAPTIVE_GAIN_MIN, lineLevel), 1.0));
        // Both ends of the gain range are thumbs of one slider, so their two settings must have
        // the same limits.
        EXPECT_TRUE (sameRange (live.adaptiveGainSlider, limits (Q::ADAPTIVE_GAIN_MAX, lineLevel), 1.0));
    }

    EXPECT_TRUE (sameRange (live.denoiserSlider, limits (Q::DENOISER_STRENGTH, false), 100.0)); // shown in percent
    EXPECT_TRUE (sameRange (live.lowCutSlider, limits (Q::LOW_CUT_FREQUENCY, false), 1.0));
    // Only the first band is compared; the line below checks the number of bands.
    EXPECT_TRUE (sameRange (live.graphicEq.bands[0]->slider, limits (Q::GRAPHIC_EQ_GAINS, false), 1.0));
    EXPECT_EQ (live.graphicEq.numBands, DeviceSettings::numBands);
}

namespace
{
    // The program on a linked device, with its preset dialogs answered by the test.
    struct LoadFixture : MainComponentFixture
    {
        // The order matters: main does not exist before create(), and the device's reports come
        // last, so that the final sent() clears away whatever the set-up sent.
        LoadFixture()
        {
            create();
            linkSenderToPeer();
            main->presetManager.lastPresetDirectory = temp.folder.getFullPathName();
            dialogs = std::make_unique<FakeFileDialogs> (main->presetManager);

            // The device has reported some of its states.
            reportInt ("LineLevelModeActive", 0);
            // These three match the mic preset: 155 Hz and a range of 3 to 9.
            reportFloat ("LowCutFrequencyInHz", 155.0f);
            reportFloat ("AdaptiveGainMin", 3.0f);
            reportFloat ("AdaptiveGainMax", 9.0f);
            sent();
        }

        // "Load Preset..." chosen in the header, the file picked in the dialog.
        void load (const juce::File& file)
        {
            auto& box = main->header.presetBox;
            // A combo box reports only a change of selection. Clearing it silently first lets item
            // 8 count as newly chosen on every call, also when a test loads twice.
            box.setSelectedItemIndex (-1, juce::dontSendNotification);
            box.setSelectedItemIndex (8, juce::sendNotification);
            // The selection is reported through the message loop, so the dialog opens some time
            // after the call above.
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return dialogs->isOpen(); }));
            dialogs->answer (file);
            // Lets the load finish before returning, so callers can check its outcome at once.
            TestHelpers::runPostedMessages();
        }

        // Both trees and the two controls that the bad file aims at, as one text: two equal texts
        // mean that none of them moved.
        juce::String screen() const
        {
            return main->quorvelStates.toXmlString() + main->guiComponents.toXmlString()
                   + juce::String (main->liveFeaturesPanel.lowCutSlider.getValue())
                   + juce::String (main->liveFeaturesPanel.adaptiveGainSlider.getMaxValue());
        }

        // The namespace has to be written out, because this member hides the helper of the same
        // name.
        juce::String errorShown() const { return PresetTestSupport::errorShown (main->presetManager.errorHandler); }

        ScopedTempFolder temp;
        // Created after main, because it needs the preset manager. As a member of the derived
        // class it is destroyed before the base, so the manager still exists at that moment.
        std::unique_ptr<FakeFileDialogs> dialogs;
    };
} // namespace

TEST (PresetCheck, ARefusedFileChangesNothingAndSendsNothing)
{
    LoadFixture f;
    auto& manager = f.main->presetManager;
    // The names and the screen are recorded before the load, for comparison afterwards.
    const auto names = manager.getPresetNames();
    const auto before = f.screen();

    // The file: a low cut and a range the device would take but the window cannot show.
    auto bad = micPreset();
    bad.setProperty ("LowCutFrequencyInHz", "5000", nullptr);
    bad.setProperty ("AdaptiveGainMax", "90", nullptr);
    const auto file = f.temp.folder.getChildFile ("Stage.xml");
    ASSERT_TRUE (PresetFile::write (bad, file));

    f.load (file);

    EXPECT_EQ (f.errorShown(), refusedPrefix + "Stage.xml: AdaptiveGainMax is 90; it must lie between 0 and 16 in mic-level mode.");
    EXPECT_EQ (f.sent(), juce::StringArray());
    EXPECT_EQ (f.screen(), before);
    EXPECT_EQ (manager.getPresetNames(), names);
    // Item 8 was chosen to load; a refusal must not leave it standing as the current preset.
    EXPECT_EQ (f.main->header.presetBox.getSelectedItemIndex(), -1);
    EXPECT_TRUE (manager.getUserPresetFiles().isEmpty()); // not remembered either

    // The same pipeline takes a good file and sends what it sets.
    manager.errorHandler.alertWindow->setVisible (false);
    // with() returns a builder, and the second pair of brackets runs it. 250 lies within 100 to
    // 300 and differs from the reported 155, so the message below can only carry the preset's
    // value.
    ASSERT_TRUE (PresetFile::write (with (micPreset, "LowCutFrequencyInHz", "250") (), file));
    f.load (file);
    EXPECT_EQ (f.errorShown(), "");
    // User presets start at index 9, right behind the load entry at 8.
    EXPECT_EQ (manager.getPresetNames()[9], "Stage");
    EXPECT_TRUE (f.sent().contains ("/quorvel/LowCutFrequencyInHz f " + juce::var (250.0).toString()));
}

TEST (PresetCheck, AListedFileThatTurnsBadStaysMarkedUntilItLoadsAgain)
{
    LoadFixture f;
    auto& manager = f.main->presetManager;
    auto& box = f.main->header.presetBox;
    const auto file = f.temp.folder.getChildFile ("Stage.xml");

    ASSERT_TRUE (PresetFile::write (micPreset(), file));
    f.load (file);
    ASSERT_EQ (manager.getPresetNames()[9], "Stage");
    ASSERT_FALSE (manager.isUnreadable (9));
    // Empties the record of the good load, so that the later check for no messages covers the
    // refused one alone.
    f.sent();

    // Edited outside the program: loading it again refuses it, and the entry cannot be chosen.
    ASSERT_TRUE (file.replaceWithText ("<Stage LowCutFrequencyInHz=\"5000\"/>"));
    f.load (file);

    // This file records no level mode, so the message ends without naming one, unlike those above.
    EXPECT_TRUE (f.errorShown().endsWith ("Stage.xml: LowCutFrequencyInHz is 5000; it must lie between 100 and 300."));
    EXPECT_EQ (manager.getPresetNames()[9], "Stage");
    EXPECT_TRUE (manager.isUnreadable (9));
    EXPECT_EQ (box.getItemText (9), "Stage (unreadable)");
    // getItemText takes an index but isItemEnabled takes an item ID, and the IDs here are one
    // higher: ID 10 is the entry at index 9.
    EXPECT_FALSE (box.isItemEnabled (10));
    // The path stays remembered although the file was refused, so the entry is not lost while the
    // file is being mended.
    EXPECT_EQ (manager.getUserPresetFiles(), juce::StringArray (file.getFullPathName()));
    EXPECT_EQ (f.sent(), juce::StringArray());

    // The device reporting its mode keeps it disabled.
    f.reportInt ("LineLevelModeActive", 1);
    // Back to mic level, the mode this preset was made for, so a mismatch of modes cannot be what
    // keeps the entry disabled below.
    f.reportInt ("LineLevelModeActive", 0);
    EXPECT_FALSE (box.isItemEnabled (10));

    // Mended and loaded again: its name is listed, so the user is asked, and Replace brings it back.
    manager.errorHandler.alertWindow->setVisible (false);
    ASSERT_TRUE (PresetFile::write (with (micPreset, "DenoiserStrength", "0.4") (), file));
    f.load (file);
    // A good file under a listed name is not taken over at once, even if that entry is unreadable.
    // Without the click on Replace the mark would stay.
    ASSERT_TRUE (manager.replaceAlertWindow->isVisible());
    TestHelpers::clickAndWait (manager.replaceAlertWindow->okButton);

    EXPECT_FALSE (manager.isUnreadable (9));
    EXPECT_EQ (box.getItemText (9), "Stage");
    EXPECT_TRUE (box.isItemEnabled (10));
    // Replacing also selects and applies the preset: the denoiser strength changes from the 0.28
    // of the first load to 0.4, kept as the text from the file.
    EXPECT_EQ (box.getSelectedItemIndex(), 9);
    EXPECT_EQ (f.main->quorvelStates[Q::DENOISER_STRENGTH].toString(), "0.4");
}

TEST (PresetCheck, ARememberedFileThatTurnedBadIsListedMarkedAndNamedOnce)
{
    MainComponentFixture f;
    ScopedTempFolder temp;
    const auto good = temp.folder.getChildFile ("Good.xml");
    const auto bad = temp.folder.getChildFile ("Bad.xml");
    ASSERT_TRUE (PresetFile::write (micPresetNamed ("Good"), good));
    // The name is bound in a lambda, because with() expects a builder without arguments. 2 is not
    // a phantom power state, so this file must be refused.
    ASSERT_TRUE (PresetFile::write (with ([] { return micPresetNamed ("Bad"); }, "ApplyPhantomPowerState", "2") (), bad));

    // A bad file under a factory name leaves the factory preset as it is.
    const auto church = temp.folder.getChildFile ("Church.xml");
    ASSERT_TRUE (church.replaceWithText ("<Church DenoiserStrength=\"2\"/>"));

    // The order of these elements decides the listing: Bad comes first and gets index 9, Church
    // gets no entry of its own, and Good moves up to 10.
    juce::XmlElement files ("PresetFiles");
    files.createNewChildElement ("File")->setAttribute ("path", bad.getFullPathName());
    files.createNewChildElement ("File")->setAttribute ("path", church.getFullPathName());
    files.createNewChildElement ("File")->setAttribute ("path", good.getFullPathName());
    // Must be stored before create(), because the program reads the list while it starts.
    f.settings().setValue (PersistKeys::userPresetFiles.toString(), &files);

    auto& main = f.create();
    TestHelpers::runPostedMessages();
    auto& manager = main.presetManager;

    EXPECT_EQ (manager.getPresetNames()[9], "Bad");
    EXPECT_EQ (manager.getPresetNames()[10], "Good");
    EXPECT_TRUE (manager.isUnreadable (9));
    EXPECT_FALSE (manager.isUnreadable (10));
    EXPECT_EQ (main.header.presetBox.getItemText (9), "Bad (unreadable)");
    EXPECT_FALSE (main.header.presetBox.isItemEnabled (10));
    // Two files fail here, Bad and Church. Only the first is described and the other is just
    // counted, so a long list of bad files still gives one short message.
    EXPECT_EQ (errorShown (manager.errorHandler), refusedPrefix + "Bad.xml: ApplyPhantomPowerState is 2; it must be 0 or 1."
                                                      "\n1 more remembered preset files can not be used either.");
    EXPECT_EQ (manager.getPresetNames()[5], "Church");
    EXPECT_FALSE (manager.isUnreadable (5));
    // The factory value is still there, not the 2 from the refused file.
    EXPECT_EQ (manager.presetHolder.getChild (5).getProperty (QuorvelStatePropertyIds::DENOISER_STRENGTH), juce::var ("0.33"));

    // Still remembered, to be tried again at the next start.
    const juce::StringArray remembered { bad.getFullPathName(), good.getFullPathName() };
    // Church is missing from this list: its file was refused and its name belongs to a factory
    // preset, so there is no user entry to keep. Bad stays in spite of its fault.
    EXPECT_EQ (manager.getUserPresetFiles(), remembered);
}
