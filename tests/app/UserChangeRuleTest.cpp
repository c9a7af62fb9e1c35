// A device report that was on its way while the user changed a live setting
// must not undo that change. The guard's clock is stepped by hand here, so
// the settle time passes without waiting.

#include "MainComponentFixture.h"

#include <gtest/gtest.h>

namespace Ids = QuorvelStatePropertyIds;

namespace
{
    struct RuleFixture : MainComponentFixture
    {
        RuleFixture()
        {
            create();
            main->oscInterface().userChanges.clock = [this] { return now; };
            linkSenderToPeer();
        }

        void after (double milliseconds) { now += milliseconds; }

        // How many of the messages sent since the last call went to the name.
        int sentTo (const juce::String& name, juce::StringArray* lines = nullptr)
        {
            const auto all = sent();
            int count = 0;

            for (const auto& line : all)
                if (line.upToFirstOccurrenceOf (" ", false, false) == "/quorvel/" + name)
                    ++count;

            if (lines != nullptr)
                *lines = all;

            return count;
        }

        double now = 100000.0;
    };

    juce::OSCArgument f (float v) { return juce::OSCArgument (v); }
    juce::OSCArgument i (int v) { return juce::OSCArgument ((juce::int32) v); }
    juce::OSCArgument s (const char* v) { return juce::OSCArgument (juce::String (v)); }
} // namespace

TEST (UserChangeRule, AStaleReportIsNeitherShownNorEchoedAndTheDeviceSpeaksAgainOnceItConfirmed)
{
    struct Case
    {
        const char* what;
        const char* reported;   // the name the device reports
        const char* sentAs;     // the name the user's change goes out under
        juce::OSCArgument before, user, later;
        std::function<void (MainComponent&)> change;
        std::function<double (MainComponent&)> shown;
        double shownUser, shownLater;
        int echoesOfLater; // the dispatcher echoes live settings, not pad and English
    };

    const auto bandSlider = [] (MainComponent& m, int band) -> juce::Slider& { return m.liveFeaturesPanel.graphicEq.bands[band]->slider; };

    const Case cases[] = {
        { "denoiser slider", "DenoiserStrength", "DenoiserStrength", f (0.3f), f (0.6f), f (0.45f),
          [] (MainComponent& m) { m.liveFeaturesPanel.denoiserSlider.setValue (60.0, juce::sendNotificationSync); },
          [] (MainComponent& m) { return m.liveFeaturesPanel.denoiserSlider.getValue(); }, 60.0, 45.0, 1 },
        { "low cut slider", "LowCutFrequencyInHz", "LowCutFrequencyInHz", f (155.0f), f (200.0f), f (180.0f),
          [] (MainComponent& m) { m.liveFeaturesPanel.lowCutSlider.setValue (200.0, juce::sendNotificationSync); },
          [] (MainComponent& m) { return m.liveFeaturesPanel.lowCutSlider.getValue(); }, 200.0, 180.0, 1 },
        { "adaptive range, upper thumb", "AdaptiveGainMax", "AdaptiveGainMax", f (9.0f), f (12.0f), f (10.0f),
          [] (MainComponent& m) { m.liveFeaturesPanel.adaptiveGainSlider.setMaxValue (12.0, juce::sendNotificationSync); },
          [] (MainComponent& m) { return m.liveFeaturesPanel.adaptiveGainSlider.getMaxValue(); }, 12.0, 10.0, 1 },
        { "bypass toggle", "DeEsserBypassed", "DeEsserBypassed", i (0), i (1), i (0),
          [] (MainComponent& m) { TestHelpers::clickAndWait (*m.effectBypassPanel.bypassToggles[4]); },
          [] (MainComponent& m) { return m.effectBypassPanel.bypassToggles[4]->getToggleState() ? 1.0 : 0.0; }, 1.0, 0.0, 1 },
        { "equaliser band", "IntCodedGraphicEqBandGain", "IntCodedGraphicEqBandGain", i (500), i (-503), i (502),
          [bandSlider] (MainComponent& m) { bandSlider (m, 5).setValue (-3.0, juce::sendNotificationSync); },
          [bandSlider] (MainComponent& m) { return bandSlider (m, 5).getValue(); }, -3.0, 2.0, 1 },
        { "output pad box", "OutputPadMultiplierState", "ApplyOutputPadGainMultiplier", i (0), i (2), i (1),
          [] (MainComponent& m) { m.liveFeaturesPanel.outputPadComboBox.setSelectedId (3, juce::sendNotificationSync); },
          [] (MainComponent& m) { return (double) m.liveFeaturesPanel.outputPadComboBox.getSelectedItemIndex(); }, 2.0, 1.0, 0 },
        { "English switch", "EnableEnglishCalibrationState", "ApplyEnableEnglishCalibration", s ("false"), s ("true"), s ("false"),
          [] (MainComponent& m) { TestHelpers::clickAndWait (m.liveFeaturesPanel.englishCalibrationToggle); },
          [] (MainComponent& m) { return m.liveFeaturesPanel.englishCalibrationToggle.getToggleState() ? 1.0 : 0.0; }, 1.0, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RuleFixture fx;
        auto& main = *fx.main;
        ASSERT_NE (TestHelpers::connectReceiverOnFreePort (main.oscInterface()), 0); // English needs both directions
        fx.report (c.reported, c.before);
        TestHelpers::pumpFor (30);
        fx.sent();

        c.change (main);
        EXPECT_GE (fx.sentTo (c.sentAs), 1);
        EXPECT_EQ (c.shown (main), c.shownUser);

        // A report the device made before it had the user's value.
        fx.after (150);
        fx.report (c.reported, c.before);
        TestHelpers::pumpFor (30);
        EXPECT_EQ (c.shown (main), c.shownUser);
        EXPECT_EQ (fx.sentTo (c.reported), 0) << "the stale value was echoed";

        // The device confirms; its next word counts at once, settle time or not.
        fx.after (50);
        fx.report (c.reported, c.user);
        fx.sent(); // a device int where the tree held the user's double is a change of kind, echoed as such
        fx.after (50);
        fx.report (c.reported, c.later);
        TestHelpers::pumpFor (30);
        EXPECT_EQ (c.shown (main), c.shownLater);
        EXPECT_EQ (fx.sentTo (c.reported), c.echoesOfLater);
    }
}

// Datagrams get lost both ways, the resends too: the user's value goes again
// until the device reports it, and only a device that still disagrees three
// heartbeat periods after the user's last word is taken at its word.
TEST (UserChangeRule, ADeviceThatKeepsAnotherValueGetsTheUsersValueUntilThreeHeartbeatPeriodsHavePassed)
{
    RuleFixture fx;
    auto& main = *fx.main;
    auto& slider = main.liveFeaturesPanel.denoiserSlider;
    auto& band = main.liveFeaturesPanel.graphicEq.bands[5]->slider;
    fx.reportFloat ("DenoiserStrength", 0.3f);
    fx.reportInt ("IntCodedGraphicEqBandGain", 500);
    TestHelpers::pumpFor (30);
    slider.setValue (80.0, juce::sendNotificationSync);
    band.setValue (-3.0, juce::sendNotificationSync);
    TestHelpers::pumpFor (30);
    fx.sent();

    // This device clamps the strength to 0.5 and keeps band 5 flat.
    const auto disagree = [&]
    {
        fx.reportFloat ("DenoiserStrength", 0.5f);
        fx.reportInt ("IntCodedGraphicEqBandGain", 500);
        TestHelpers::pumpFor (30);
    };
    const juce::String usersValues = "/quorvel/DenoiserStrength f 0.8\n/quorvel/IntCodedGraphicEqBandGain i -503";
    const auto sentNow = [&]
    {
        juce::StringArray lines;

        for (const auto& line : fx.sent())
            lines.add (line.upToFirstOccurrenceOf (" f 0.8", true, false).trim());

        return lines.joinIntoString ("\n");
    };
    const auto tick = [&]
    {
        main.shownLink().heartbeatTick();
        main.shownLink().cancelAnswerWindow();
    };

    fx.after (100);
    disagree(); // within the settle time: held back
    EXPECT_EQ (sentNow(), "");

    fx.after (400);
    disagree(); // after it: the user's values again
    EXPECT_EQ (sentNow(), usersValues);

    fx.after (100);
    disagree(); // a new settle time after each resend
    EXPECT_EQ (sentNow(), "");

    fx.after (400);
    tick(); // a heartbeat: the values go before the state request, whose answer can confirm them
    EXPECT_EQ (sentNow(), usersValues + "\n/quorvel/StatesUpdateRequest");

    fx.after (1500); // 2500 ms after the change
    disagree();
    EXPECT_EQ (sentNow(), usersValues);
    EXPECT_EQ (slider.getValue(), 80.0);
    EXPECT_EQ (band.getValue(), -3.0);

    // Three heartbeat periods after the change the device's word counts:
    // shown, named in the footer, and not sent back to the device that said it.
    EXPECT_FALSE (main.footer.refusalLabel.isVisible());
    fx.after (1100);
    disagree();
    EXPECT_EQ (slider.getValue(), 50.0);
    EXPECT_EQ (band.getValue(), 0.0);
    EXPECT_EQ (sentNow(), "");
    EXPECT_TRUE (main.footer.refusalLabel.isVisible());
    EXPECT_EQ (main.footer.refusalLabel.getText(), "Not taken: Graphic EQ band 200 Hz");

    fx.after (1200);
    tick();
    disagree();
    EXPECT_EQ (sentNow(), "/quorvel/StatesUpdateRequest");
}

// The device's answers to three heartbeats all keep its own value, and the
// user's value was resent each time: at the heartbeat after three periods the
// guard gives up, the footer names the setting, and the device's next report
// is shown without going back to it. Any other device change is echoed again.
TEST (UserChangeRule, ADeviceThatRefusesThreeHeartbeatsRunningIsShownAndNamedWithoutAnEcho)
{
    RuleFixture fx;
    auto& main = *fx.main;
    auto& slider = main.liveFeaturesPanel.lowCutSlider;
    fx.reportFloat ("LowCutFrequencyInHz", 155.0f);
    TestHelpers::pumpFor (30);
    slider.setValue (300.0, juce::sendNotificationSync);
    TestHelpers::pumpFor (30);
    fx.sent();

    const auto heartbeat = [&]
    {
        fx.after (1200);
        main.shownLink().heartbeatTick();
        main.shownLink().cancelAnswerWindow();
        const auto resends = fx.sentTo ("LowCutFrequencyInHz");
        fx.reportFloat ("LowCutFrequencyInHz", 250.0f); // this device stops at 250 Hz
        TestHelpers::pumpFor (30);
        return resends;
    };

    EXPECT_EQ (heartbeat(), 1);
    EXPECT_EQ (heartbeat(), 1);
    EXPECT_EQ (slider.getValue(), 300.0);
    EXPECT_FALSE (main.footer.refusalLabel.isVisible());

    // 3600 ms after the change: nothing more goes, and the answer counts.
    EXPECT_EQ (heartbeat(), 0);
    EXPECT_EQ (slider.getValue(), 250.0);
    EXPECT_EQ (fx.sentTo ("LowCutFrequencyInHz"), 0);
    EXPECT_TRUE (main.footer.refusalLabel.isVisible());
    EXPECT_EQ (main.footer.refusalLabel.getText(), "Not taken: LowCut frequency");
    EXPECT_EQ (main.shownLink().getRefusal().setting.toString(), "LowCutFrequencyInHz");

    // In the footer's free room: after the level text, before the buttons laid over the footer.
    const auto notice = main.footer.refusalLabel.getBounds() + main.footer.getPosition();
    const auto& levelText = main.footer.lineLevelLabel;
    EXPECT_GE (notice.getX(), levelText.getX() + main.footer.getX() + levelText.getFont().getStringWidth (levelText.getText()));
    EXPECT_LT (notice.getRight(), main.trafficButton.getX());
    EXPECT_GE (notice.getWidth(), (int) (0.6f * levelText.getFont().getStringWidthFloat (main.footer.refusalLabel.getText())))
        << "the window is " << main.getWidth() << " wide";

    fx.reportFloat ("LowCutFrequencyInHz", 200.0f);
    TestHelpers::pumpFor (30);
    EXPECT_EQ (fx.sentTo ("LowCutFrequencyInHz"), 1);
}

// A device that confirms ends the resends at once, heartbeat or not.
TEST (UserChangeRule, AConfirmedValueIsNotSentAgainAtTheHeartbeat)
{
    RuleFixture fx;
    auto& main = *fx.main;
    fx.reportFloat ("DenoiserStrength", 0.3f);
    main.liveFeaturesPanel.denoiserSlider.setValue (80.0, juce::sendNotificationSync);
    fx.sent();

    fx.after (100);
    fx.reportFloat ("DenoiserStrength", 0.8f);
    TestHelpers::pumpFor (30);
    fx.after (1100);
    main.shownLink().heartbeatTick();
    main.shownLink().cancelAnswerWindow();
    EXPECT_EQ (fx.sent().joinIntoString ("\n").trim(), "/quorvel/StatesUpdateRequest");
}

TEST (UserChangeRule, EqualiserBandsAreGuardedOneByOneInBothWireForms)
{
    RuleFixture fx;
    auto& main = *fx.main;
    auto& eq = main.liveFeaturesPanel.graphicEq;
    auto& live = main.liveFeaturesPanel;
    const auto gainsWith = [] (std::initializer_list<std::pair<int, int>> bands)
    {
        juce::StringArray gains;

        for (int b = 0; b < 23; ++b)
            gains.add ("0");

        for (auto [band, gain] : bands)
            gains.set (band, juce::String (gain));

        return gains.joinIntoString (",");
    };

    fx.reportString ("GraphicEqGains", gainsWith ({}));
    eq.bands[5]->slider.setValue (-3.0, juce::sendNotificationSync);
    fx.sent();

    // A gains text made before the device had band 5, carrying a device change of band 7:
    // band 7 takes the report, band 5 keeps the user's gain.
    fx.after (100);
    fx.reportString ("GraphicEqGains", gainsWith ({ { 7, 2 } }));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return eq.bands[7]->slider.getValue() == 2.0; }));
    juce::StringArray lines;
    TestHelpers::pumpFor (30);
    fx.sentTo ("IntCodedGraphicEqBandGain", &lines);
    EXPECT_EQ (lines, juce::StringArray ({ "/quorvel/IntCodedGraphicEqBandGain i 702" }));
    EXPECT_EQ (eq.bands[5]->slider.getValue(), -3.0);
    EXPECT_EQ (main.quorvelStates[Ids::GRAPHIC_EQ_GAINS].toString(), gainsWith ({ { 5, -3 }, { 7, 2 } }));

    // A band held under the mouse takes no report, however late; after the
    // release and the settle time the user's gain goes out once more.
    live.sliderDragStarted (&eq.bands[9]->slider);
    eq.bands[9]->slider.setValue (4.0, juce::sendNotificationSync);
    fx.sent();
    fx.after (5000);
    fx.reportInt ("IntCodedGraphicEqBandGain", 900);
    fx.reportString ("GraphicEqGains", gainsWith ({ { 5, -3 }, { 7, 2 } }));
    TestHelpers::pumpFor (30);
    EXPECT_EQ (eq.bands[9]->slider.getValue(), 4.0);
    EXPECT_EQ (fx.sentTo ("IntCodedGraphicEqBandGain"), 0);

    live.sliderDragEnded (&eq.bands[9]->slider);
    fx.after (100);
    fx.reportInt ("IntCodedGraphicEqBandGain", 900);
    EXPECT_EQ (fx.sentTo ("IntCodedGraphicEqBandGain"), 0);
    fx.after (400);
    fx.reportInt ("IntCodedGraphicEqBandGain", 900);
    fx.sentTo ("IntCodedGraphicEqBandGain", &lines);
    EXPECT_EQ (lines, juce::StringArray ({ "/quorvel/IntCodedGraphicEqBandGain i 904" }));
    EXPECT_EQ (eq.bands[9]->slider.getValue(), 4.0);
}

TEST (UserChangeRule, APresetIsTheUsersWordOnEveryValueItApplies)
{
    RuleFixture fx;
    auto& main = *fx.main;
    auto& live = main.liveFeaturesPanel;
    fx.reportFloat ("DenoiserStrength", 0.5f);
    fx.reportFloat ("LowCutFrequencyInHz", 200.0f);
    fx.reportString ("GraphicEqGains", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    TestHelpers::pumpFor (30);

    main.header.presetBox.setSelectedItemIndex (0, juce::sendNotification); // "Default Mic Preset"
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return live.denoiserSlider.getValue() == 28.0 && live.graphicEq.bands[22]->slider.getValue() == 0.0; }));
    fx.sent();

    fx.after (200);
    fx.reportFloat ("DenoiserStrength", 0.5f);
    fx.reportFloat ("LowCutFrequencyInHz", 200.0f);
    fx.reportString ("GraphicEqGains", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    TestHelpers::pumpFor (30);

    EXPECT_EQ (live.denoiserSlider.getValue(), 28.0);
    EXPECT_EQ (live.lowCutSlider.getValue(), 155.0);
    for (auto* band : live.graphicEq.bands)
        EXPECT_EQ (band->slider.getValue(), 0.0);
    EXPECT_TRUE (fx.sent().isEmpty());
}

TEST (UserChangeRule, SwitchedOffAStaleReportUndoesTheChangeAsBefore)
{
    RuleFixture fx;
    auto& main = *fx.main;
    main.oscInterface().userChanges.setEnabled (false);
    fx.reportFloat ("DenoiserStrength", 0.3f);
    main.liveFeaturesPanel.denoiserSlider.setValue (60.0, juce::sendNotificationSync);
    fx.sent();

    fx.after (100);
    fx.reportFloat ("DenoiserStrength", 0.3f);
    EXPECT_EQ (main.liveFeaturesPanel.denoiserSlider.getValue(), 30.0);
    EXPECT_EQ (fx.sentTo ("DenoiserStrength"), 1);
}
