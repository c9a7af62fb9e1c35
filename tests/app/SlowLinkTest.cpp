// The whole program against the device simulator on a slow and lossy link:
// every change the user makes ends on the device and on the screen, whenever
// within the heartbeat period it is made.

#include "SimulatedDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace Ids = QuorvelStatePropertyIds;

namespace
{
    // The same words as LinkStatusTexts::connected, which is not opened here, so a new wording
    // must be entered in both places.
    const juce::String connected = "Status: Connected";

    // Where a change must end: a device state ("DenoiserStrength") or one
    // equaliser band ("GraphicEqGains#5"), with the value as a number.
    using Expectations = std::map<juce::String, double>;

    // Adds to the simulated device the user's actions, each returning the values it should lead
    // to, and the means to read those values back from the device and from the widgets.
    struct SlowLinkFixture : SimulatedDeviceFixture
    {
        explicit SlowLinkFixture (const juce::StringArray& simArguments)
            : SimulatedDeviceFixture (simArguments)
        {
            // Nobody is there to answer a disclaimer when choosePreset runs.
            main->header.dontShowPresetDisclaimerAgain = true;
        }

        // Pumps the loop, noting every moment the status is not "Connected".
        bool pump (const std::function<bool()>& until, int timeoutMilliseconds)
        {
            return TestHelpers::pumpUntil ([&]
                                           {
                                               // Counted at each poll, not at each transition: one
                                               // dropout seen by ten polls adds ten. Only zero has
                                               // a clear meaning, and the check comes before the
                                               // condition so the last poll counts too.
                                               if (watchStatus && status() != connected)
                                                   ++statusFlips;

                                               return until();
                                           },
                                           timeoutMilliseconds);
        }

        void pumpFor (double milliseconds)
        {
            // The condition ends the wait. The timeout lies a second later and is only a backstop.
            const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
            pump ([end] { return juce::Time::getMillisecondCounterHiRes() >= end; }, (int) milliseconds + 1000);
        }

        bool connect()
        {
            releaseComputerPort();
            main->connectionPanel.connectButton.triggerClick();
            const auto up = pump ([this] { return status() == connected; }, 8000);
            // Watching starts once the link is up, so the status texts before the first connection
            // are not counted as flips.
            watchStatus = up;
            return up;
        }

        bool answerWindowOpen() const { return main->shownLink().isAnswerWindowOpen(); }

        // Waits for the next heartbeat tick and returns its time.
        double waitForTick()
        {
            // A window that is already open belongs to an earlier tick, so it must close before
            // the next opening can be taken as a new one. The time returned is when the poll saw
            // it, slightly after the tick. Timeouts are not reported: without ticks the call
            // returns after about six seconds at most.
            pump ([this] { return ! answerWindowOpen(); }, 3000);
            pump ([this] { return answerWindowOpen(); }, 3000);
            return juce::Time::getMillisecondCounterHiRes();
        }

        void waitForTicks (int count)
        {
            for (int i = 0; i < count; ++i)
                waitForTick();
        }

        double deviceValue (const juce::String& key)
        {
            // For "GraphicEqGains#5" the band is "5" and the name "GraphicEqGains", and the sixth
            // number of the comma-separated reply is returned. A key without "#" leaves the band
            // empty and the name whole. A reply that lacks the expected beginning leaves no text
            // and reads as 0.
            const auto band = key.fromFirstOccurrenceOf ("#", false, false);
            const auto name = key.upToFirstOccurrenceOf ("#", false, false);
            const auto reply = sim.command ("get " + name);
            auto text = reply.fromFirstOccurrenceOf ("ok get " + name + " ", false, false).unquoted();

            if (band.isNotEmpty())
                return (double) juce::StringArray::fromTokens (text, ",", {})[band.getIntValue()].getFloatValue();

            // Flags become 1 or 0 so they compare with the toggles' values in screenValue.
            if (text == "true" || text == "false")
                return text == "true" ? 1.0 : 0.0;

            return text.getDoubleValue();
        }

        // Takes the same keys as deviceValue and answers in the device's units, so the two results
        // can be compared directly. The denoiser slider runs in percent: 41 on the screen is 0.41
        // on the device.
        double screenValue (const juce::String& key)
        {
            auto& live = main->liveFeaturesPanel;

            if (key.startsWith ("GraphicEqGains#"))
                return live.graphicEq.bands[key.fromFirstOccurrenceOf ("#", false, false).getIntValue()]->slider.getValue();

            // The bypass toggles carry the name of their device state as component ID, which
            // clickToggle also uses as its key.
            for (auto& toggle : main->effectBypassPanel.bypassToggles)
                if (toggle->getComponentID() == key)
                    return toggle->getToggleState() ? 1.0 : 0.0;

            if (key == Ids::DENOISER_STRENGTH.toString())
                return live.denoiserSlider.getValue() / 100.0;
            if (key == Ids::LOW_CUT_FREQUENCY.toString())
                return live.lowCutSlider.getValue();
            if (key == Ids::ADAPTIVE_GAIN_MIN.toString())
                return live.adaptiveGainSlider.getMinValue();
            if (key == Ids::ADAPTIVE_GAIN_MAX.toString())
                return live.adaptiveGainSlider.getMaxValue();
            if (key == Ids::PAD_GAIN_MULTIPLIER.toString())
                return live.outputPadComboBox.getSelectedItemIndex();
            if (key == Ids::ENGLISH_CALIBRATION.toString())
                return live.englishCalibrationToggle.getToggleState() ? 1.0 : 0.0;

            ADD_FAILURE() << "no widget for " << key;
            // Far from any value the changes set, so the comparison fails as well.
            return -1000.0;
        }

        //==============================================================================
        // The user's changes; each returns where it must end.

        Expectations clickToggle (int index)
        {
            auto& toggle = *main->effectBypassPanel.bypassToggles[(size_t) index];
            toggle.triggerClick();
            pump ([] { return false; }, 15); // the click arrives through the loop
            // The wanted value is whatever the click left, not a fixed one, so a round may start
            // from either state.
            return { { toggle.getComponentID(), toggle.getToggleState() ? 1.0 : 0.0 } };
        }

        // A click on a slider is a press, one value and a release; a drag passes through several.
        Expectations moveSlider (juce::Slider& slider, std::initializer_list<double> values, const juce::String& key, double scale = 1.0)
        {
            auto& live = main->liveFeaturesPanel;
            // Setting a value from code makes no press or release, so the panel's drag callbacks
            // are called by hand around it.
            live.sliderDragStarted (&slider);

            for (auto v : values)
            {
                slider.setValue (v, juce::sendNotificationSync);
                pump ([] { return false; }, 15);
            }

            live.sliderDragEnded (&slider);
            // Read back from the slider, as it may have limited or rounded the value it was given.
            // The scale turns it into the device's unit: 40 percent times 0.01 is 0.4.
            return { { key, slider.getValue() * scale } };
        }

        Expectations moveBand (int band, std::initializer_list<double> values)
        {
            return moveSlider (main->liveFeaturesPanel.graphicEq.bands[band]->slider, values, "GraphicEqGains#" + juce::String (band));
        }

        Expectations dragLowerThumb (std::initializer_list<double> values)
        {
            // The slider has two thumbs and setValue does not move the lower one, so moveSlider
            // cannot be used here.
            auto& live = main->liveFeaturesPanel;
            auto& slider = live.adaptiveGainSlider;
            live.sliderDragStarted (&slider);

            for (auto v : values)
            {
                slider.setMinValue (v, juce::sendNotificationSync);
                pump ([] { return false; }, 15);
            }

            live.sliderDragEnded (&slider);
            return { { Ids::ADAPTIVE_GAIN_MIN.toString(), slider.getMinValue() } };
        }

        Expectations choosePad (int index)
        {
            main->liveFeaturesPanel.outputPadComboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
            // The item's index doubles as the number the device reports for the pad.
            return { { Ids::PAD_GAIN_MULTIPLIER.toString(), (double) index } };
        }

        Expectations clickEnglish()
        {
            auto& toggle = main->liveFeaturesPanel.englishCalibrationToggle;
            toggle.triggerClick();
            pump ([] { return false; }, 15);
            return { { Ids::ENGLISH_CALIBRATION.toString(), toggle.getToggleState() ? 1.0 : 0.0 } };
        }

        Expectations choosePreset (int index)
        {
            main->header.presetBox.setSelectedItemIndex (index, juce::sendNotificationSync);
            auto& live = main->liveFeaturesPanel;
            // One choice changes several states, so it returns several expectations, read from the
            // widgets once the synchronous handler has run.
            return { { Ids::DENOISER_STRENGTH.toString(), live.denoiserSlider.getValue() / 100.0 },
                     { Ids::LOW_CUT_FREQUENCY.toString(), live.lowCutSlider.getValue() },
                     { Ids::ADAPTIVE_GAIN_MAX.toString(), live.adaptiveGainSlider.getMaxValue() } };
        }

        // Twenty changes of every kind, a different value in each round; the
        // preset goes first, as it resets the bypass flags and the equaliser.
        std::vector<std::function<Expectations()>> roundOfChanges (int round)
        {
            static const int presets[] = { 4, 5, 1 }; // Podcast, Church, Dynamic Mic: each differs from the one before
            // Gains run from -9 to 6 and shift by 5 each round. Band 3 gets -6, then -1, then 4,
            // and after wrapping round -7 and -2, so a value left over from the round before
            // cannot pass for the new one.
            const auto gain = [round] (int band) { return (double) ((band + round * 5) % 16 - 9); };

            // Nothing is changed yet: runRound calls these one by one at their times. They copy
            // round and gain and use the static preset table, so they stay valid after this
            // returns, as long as the fixture lives.
            return {
                [=] { return choosePreset (presets[round % 3]); },
                [=] { return clickToggle (0); },
                [=] { return moveBand (0, { gain (0) }); },
                [=] { return dragLowerThumb ({ 4.0, 5.0, (double) (round % 3) }); },
                [=] { return clickToggle (1); },
                [=] { return choosePad ((round + 1) % 4); },
                [=] { return moveBand (3, { 1.0, -1.0, gain (3) }); },
                [=] { return clickToggle (2); },
                [=] { return clickEnglish(); },
                [=] { return moveBand (8, { gain (8) }); },
                [=] { return clickToggle (3); },
                [=] { return moveBand (12, { 2.0, 3.0, gain (12) }); },
                [=] { return clickToggle (4); },
                [=] { return moveBand (15, { gain (15) }); },
                [=] { return clickToggle (5); },
                [=] { return moveBand (17, { gain (17) }); },
                [=] { return clickToggle (6); },
                [=] { return moveBand (20, { -5.0, gain (20) }); },
                [=] { return moveSlider (main->liveFeaturesPanel.lowCutSlider, { 220.0 + round, 240.0 + round }, Ids::LOW_CUT_FREQUENCY.toString()); },
                [=] { return moveSlider (main->liveFeaturesPanel.denoiserSlider, { 40.0 + round }, Ids::DENOISER_STRENGTH.toString(), 0.01); },
            };
        }

        // Adds up over the rounds of one test. A change counts once however many values it sets,
        // while lost gets a line for each value that went astray.
        struct Tally
        {
            int made = 0, onDevice = 0, onScreen = 0;
            juce::StringArray lost;

            void print() const
            {
                std::printf ("changes made %d, ended on the device %d, on the screen %d\n", made, onDevice, onScreen);
            }
        };

        // Makes one round of changes spread evenly over one heartbeat period, lets
        // three more periods pass (answers, settle times, resends) and checks where each ended.
        void runRound (int round, Tally& tally)
        {
            const auto changes = roundOfChanges (round);
            // With twenty changes this is a twentieth of the period, so every part of it is tried,
            // including the time just after a tick when older reports are still on their way.
            const auto spacing = (double) DeviceLink::heartbeatPeriodMs / (double) changes.size();
            const auto tick = waitForTick();
            std::vector<Expectations> expected;

            for (size_t k = 0; k < changes.size(); ++k)
            {
                // Each time is reckoned from the tick and not from the change before, so the short
                // waits inside the changes do not add up. The first falls 30 ms after the tick,
                // the last nineteen spacings later.
                const auto at = tick + 30.0 + spacing * (double) k;
                pump ([at] { return juce::Time::getMillisecondCounterHiRes() >= at; }, 3000);
                expected.push_back (changes[k]());
            }

            waitForTicks (3);

            // A later change of the same property in this round supersedes an earlier one.
            std::map<juce::String, size_t> lastChangeOf;

            // The loop runs upward, so the highest index wins. The preset, change 0, sets the
            // denoiser, the low cut and the upper gain; changes 19 and 18 take over the first two,
            // which leaves only the upper gain to check for the preset.
            for (size_t k = 0; k < expected.size(); ++k)
                for (const auto& [key, value] : expected[k])
                    lastChangeOf[key] = k;

            for (size_t k = 0; k < expected.size(); ++k)
            {
                // Both start true, and superseded values are skipped, so a change is judged only
                // by the values it still owns.
                auto device = true, screen = true;

                for (const auto& [key, value] : expected[k])
                {
                    if (lastChangeOf[key] != k)
                        continue;

                    // Read separately, because a late report can undo a change on one side and not
                    // on the other.
                    const auto onDevice = deviceValue (key);
                    const auto shown = screenValue (key);
                    // The tolerance absorbs the difference between the device's float and the
                    // slider's double.
                    device = device && std::abs (onDevice - value) < 1.0e-4;
                    screen = screen && std::abs (shown - value) < 1.0e-4;

                    if (std::abs (onDevice - value) >= 1.0e-4 || std::abs (shown - value) >= 1.0e-4)
                        tally.lost.add ("round " + juce::String (round) + " change " + juce::String ((int) k) + ": " + key + " wanted " + juce::String (value)
                                        + ", device " + juce::String (onDevice) + ", screen " + juce::String (shown));
                }

                ++tally.made;
                tally.onDevice += device ? 1 : 0;
                tally.onScreen += screen ? 1 : 0;
            }
        }

        bool watchStatus = false;
        int statusFlips = 0;
    };
} // namespace

// The parameter says whether the rule that protects the user's changes is on.
class SlowLinkTest : public ::testing::TestWithParam<bool>
{
};

// At 150 ms each way a report the device made before it had the user's value
// arrives after the change whenever the change falls in the first quarter of the
// period after a tick. With the rule every change ends where the user put it;
// switched off through its seam, some are undone, so this check can fail.
TEST_P (SlowLinkTest, TwentyChangesAcrossTheHeartbeatPeriodAt150Milliseconds)
{
    const auto ruleOn = GetParam();
    SlowLinkFixture f ({ "--link-latency-ms", "150" });
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    // Set before connecting, so the whole life of the link runs under one setting.
    f.main->oscInterface().userChanges.setEnabled (ruleOn);
    ASSERT_TRUE (f.connect());

    SlowLinkFixture::Tally tally;
    f.runRound (0, tally);
    tally.print();
    // The expectations below compare with 20, so they only hold while a round has exactly that
    // many changes.
    EXPECT_EQ (tally.made, 20);

    if (ruleOn)
    {
        EXPECT_EQ (tally.onDevice, 20) << tally.lost.joinIntoString ("\n");
        EXPECT_EQ (tally.onScreen, 20) << tally.lost.joinIntoString ("\n");
        EXPECT_EQ (f.statusFlips, 0);
    }
    else
    {
        // One lost change is enough. How many are undone depends on timing, so no exact number is
        // expected, and the screen is left out.
        EXPECT_LT (tally.onDevice, 20) << "no change was undone: this run cannot show the fault";
    }
}

INSTANTIATE_TEST_SUITE_P (RuleOnAndOff, SlowLinkTest, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& param) { return param.param ? std::string ("RuleOn") : std::string ("RuleOff"); });

// Five rounds of twenty make the hundred changes. Their presets are 4, 5, 1, 4 and 5, so each
// still differs from the one before when the table starts again.
TEST (SlowLink, WithFivePercentLossAndHundredMillisecondsEveryChangeEndsOnTheDeviceAndTheScreen)
{
    SlowLinkFixture f ({ "--link-latency-ms", "100", "--loss-percent", "5", "--seed", "20261213" });
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    ASSERT_TRUE (f.connect());

    SlowLinkFixture::Tally tally;

    for (int round = 0; round < 5; ++round)
        f.runRound (round, tally);

    tally.print();
    std::printf ("%s\n", f.sim.command ("status").toRawUTF8());
    EXPECT_EQ (tally.made, 100);
    EXPECT_EQ (tally.onDevice, 100) << tally.lost.joinIntoString ("\n");
    EXPECT_EQ (tally.onScreen, 100) << tally.lost.joinIntoString ("\n");
    EXPECT_EQ (f.statusFlips, 0) << "the status left \"Status: Connected\"";
    EXPECT_EQ (f.status(), connected);
}

TEST (SlowLink, TheDevicesOwnChangeIsShownAndEchoedOnce)
{
    // Arguments given here replace the fixture's default, so "--log" has to be named again: the
    // echoes are counted in that output.
    SlowLinkFixture f ({ "--link-latency-ms", "150", "--log" });
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    ASSERT_TRUE (f.connect());
    auto& slider = f.main->liveFeaturesPanel.denoiserSlider;

    // The user's own change must be over and settled before the device makes its change, so that
    // the two do not overlap.
    f.moveSlider (slider, { 40.0 }, Ids::DENOISER_STRENGTH.toString());
    f.pumpFor (2000);
    ASSERT_NEAR (f.deviceValue (Ids::DENOISER_STRENGTH.toString()), 0.4, 1.0e-4);

    const auto echoes = [&]
    {
        int count = 0;

        // The whole output is read anew at each call, so the count covers the run from its start.
        // The earlier 0.4 does not match, and the prefix leaves open how many decimals follow.
        for (const auto& line : juce::StringArray::fromLines (f.sim.process.getOutput()))
            if (line.startsWith ("recv /quorvel/DenoiserStrength f 0.7"))
                ++count;

        return count;
    };

    // Changes the value on the device's side, with no user action in the program.
    EXPECT_TRUE (f.sim.command ("set DenoiserStrength 0.7").startsWith ("ok"));
    ASSERT_TRUE (f.pump ([&] { return slider.getValue() == 70.0; }, 4000));
    // The echo leaves only after the report has come in and then needs another 150 ms to the
    // device, so it gets a wait of its own.
    ASSERT_TRUE (f.pump ([&] { return echoes() >= 1; }, 4000));

    // Quiet: two heartbeat answers later, still one echo and the device's value.
    f.waitForTicks (2);
    // There and back takes 300 ms on this link, so the answer to the second tick and any further
    // echo would have arrived by now.
    f.pumpFor (500);
    EXPECT_EQ (echoes(), 1);
    EXPECT_EQ (slider.getValue(), 70.0);
    EXPECT_NEAR (f.deviceValue (Ids::DENOISER_STRENGTH.toString()), 0.7, 1.0e-4);
    EXPECT_EQ (f.statusFlips, 0);
}
