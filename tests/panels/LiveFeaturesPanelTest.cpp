/*
 * Drives a LiveFeaturesPanel through its child components and checks what comes out: bounds and
 * texts, property writes in two value trees, and OSC messages that reach a test peer. Device
 * settings land in the tree owned by the OSC interface, while button, toggle and pad states go to
 * the separate GUI tree. The fixture builds a new panel for each test; a test that expects
 * messages has to call connectTo first, and one that uses pointer also needs showOnDesktop.
 * Sliders set with a synchronous notification can be checked at once, but clicks, timers and
 * asynchronous notifications need the message loop pumped before the assertions.
 */
#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "panels/LiveFeaturesPanel.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace
{
    // Records every notifying write of one tree, in order.
    struct PropertyRecorder : public juce::ValueTree::Listener
    {
        explicit PropertyRecorder (juce::ValueTree& treeToWatch)
            : tree (treeToWatch)
        {
            tree.addListener (this);
        }

        ~PropertyRecorder() override { tree.removeListener (this); }

        // JUCE calls this after the value is stored, so reading it back yields the new one. A
        // setProperty with an equal value of the same type does not notify and leaves no entry
        // here, which several tests below count on.
        void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
        {
            writes.push_back ({ property, changed[property] });
        }

        // Keeps order and repeats, so the size of the result is the number of notifying writes and
        // not the number of distinct values.
        std::vector<juce::var> valuesOf (const juce::Identifier& property) const
        {
            std::vector<juce::var> values;

            for (const auto& w : writes)
                if (w.property == property)
                    values.push_back (w.value);

            return values;
        }

        struct Write
        {
            juce::Identifier property;
            juce::var value;
        };

        // Held by reference because JUCE registers listeners on the particular ValueTree object,
        // so the destructor must unregister from that same object. The tree therefore has to
        // outlive the recorder.
        juce::ValueTree& tree;
        std::vector<Write> writes;
    };

    // Finds the slider's text box as its first child that is a Label. The fallback text turns a
    // missing box into a readable mismatch instead of a null access.
    juce::String textBoxText (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();

        return "<no text box>";
    }

    class LiveFeaturesPanelTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The panel works on the very tree that the tests see as quorvelStates, so its writes
            // can be read back directly.
            panel = std::make_unique<LiveFeaturesPanel> (shown, guiComponents, osc.quorvelStates);
            panel->setSize (1040, 265);
        }

        // Destroys the panel while the link, the shown device and the trees passed to it still
        // exist.
        void TearDown() override { panel.reset(); }

        // What the connect procedure leaves behind: the sender aimed at the
        // device (here the peer) and the link flag set.
        void connectTo (OscTestPeer& peer)
        {
            ASSERT_TRUE (TestHelpers::linkSenderTo (osc, peer.getPort()));
        }

        // Gives the panel a native window. Until then getPeer() returns null and pointer() stops
        // at its assertion.
        void showOnDesktop()
        {
            panel->addToDesktop (0);
            panel->setVisible (true);
        }

        // The pointer over a child of the panel, with the given buttons held, as
        // the window system reports it (so through the whole mouse event path).
        void pointer (juce::Component& target, juce::ModifierKeys buttons)
        {
            auto* peer = panel->getPeer();
            ASSERT_NE (peer, nullptr);
            // The event position is relative to the window, whose content is the panel, so the
            // child's centre is converted into panel coordinates first.
            const auto position = panel->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
            // JUCE derives press and release from the change in held buttons: a left-button event
            // followed by one without buttons is a click, while one without buttons and no press
            // before it merely hovers.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }

        // Must stay ahead of shown, osc and quorvelStates: members are initialised in declaration
        // order and these three are built from it.
        DeviceLink link;

        ShownDevice shown { link };

        OSCInterface& osc = link.oscInterface;
        juce::ValueTree guiComponents { "GuiComponents" };
        juce::ValueTree& quorvelStates = osc.quorvelStates;
        std::unique_ptr<LiveFeaturesPanel> panel;
    };
} // namespace

TEST_F (LiveFeaturesPanelTest, LayoutAtItsSizeInTheMainWindow)
{
    const auto& p = *panel;

    // The expected bounds tile the 1040 x 265 panel: the pad box ends at 875 + 165 = 1040 and the
    // equaliser at 135 + 130 = 265. Two pairs share one rectangle on purpose of the layout: the
    // two gain sliders, and the advice and warning labels.
    const std::pair<const juce::Component*, juce::Rectangle<int>> cases[] = {
        { &p.titleLabel, { 0, 0, 260, 27 } },
        { &p.audioRecorderButton, { 260, 0, 62, 27 } },
        { &p.audioRecorderLed, { 327, 0, 70, 27 } },
        { &p.calibrationButton, { 412, 0, 55, 27 } },
        { &p.calibrationLed, { 472, 0, 27, 27 } },
        { &p.englishCalibrationToggle, { 504, 0, 98, 27 } },
        { &p.signalLed, { 622, 0, 70, 27 } },
        { &p.outputPadComboBox, { 875, 0, 165, 27 } },
        { &p.adaptiveGainSlider, { 60, 32, 224, 68 } },
        { &p.hardwareGainSlider, { 60, 32, 224, 68 } },
        { &p.adaptiveGainLabel, { 284, 32, 100, 68 } },
        { &p.denoiserSlider, { 389, 32, 223, 68 } },
        { &p.denoiserLabel, { 612, 32, 100, 68 } },
        { &p.lowCutSlider, { 712, 32, 226, 68 } },
        { &p.lowCutLabel, { 938, 32, 100, 68 } },
        { &p.denoiserAdviceLabel, { 60, 100, 980, 27 } },
        { &p.denoiserWarningLabel, { 60, 100, 980, 27 } },
        { &p.graphicEq, { 0, 135, 1040, 130 } },
    };

    for (const auto& [component, bounds] : cases)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " at " << bounds.toString();

    // The hardware gain slider occupies the same rectangle, so the adjustable range slider has to
    // stay in front of it to receive the pointer.
    EXPECT_TRUE (p.adaptiveGainSlider.isAlwaysOnTop());
    EXPECT_FALSE (p.denoiserAdviceLabel.isVisible());
    EXPECT_FALSE (p.denoiserWarningLabel.isVisible());
}

// The range slider's single box shows both thumbs joined by a bar, so its text depends on the
// minimum and the maximum together.
TEST_F (LiveFeaturesPanelTest, TextBoxesShowRangeAndUnits)
{
    auto& range = panel->adaptiveGainSlider;

    EXPECT_EQ (textBoxText (range), "0dB | 0dB");
    EXPECT_EQ (textBoxText (panel->denoiserSlider), "0");
    EXPECT_EQ (textBoxText (panel->lowCutSlider), "100Hz");
    EXPECT_EQ (panel->outputPadComboBox.getText(), "");
    EXPECT_EQ (panel->outputPadComboBox.getTextWhenNothingSelected(), "OutputPad");

    // Silent, so no write reaches the state tree; the text is then refreshed explicitly by
    // updateText.
    range.setMinAndMaxValues (3.0, 12.0, juce::dontSendNotification);
    range.updateText();
    EXPECT_EQ (textBoxText (range), "3dB | 12dB");

    const char* padTexts[] = { "Pad: 0dB", "Pad: -6dB", "Pad: -12dB", "Pad: -18dB" };

    // getItemText takes a zero-based index, and entry i stands for -6 * i dB, so index 2 reads
    // "Pad: -12dB".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel->outputPadComboBox.getItemText (i), padTexts[i]);
}

// Strength is stored as a fraction of 100 that has passed through a float. For 33 the tree holds
// (double) 0.33f, which differs from the double 0.33, so the exact comparison below would fail
// against a plain 0.33.
TEST_F (LiveFeaturesPanelTest, SlidersWriteSinglePrecisionDoublesIntoTheDeviceStateTree)
{
    struct Case
    {
        juce::Slider* slider;
        double value;
        juce::Identifier property;
        double stored;
    };

    // Successive values for one slider differ, because a JUCE slider does not notify when set to
    // the value it already has. That is why 0.0 comes after 100.0 and not first.
    const Case cases[] = {
        { &panel->denoiserSlider, 33.0, QuorvelStatePropertyIds::DENOISER_STRENGTH, (double) 0.33f },
        { &panel->denoiserSlider, 100.0, QuorvelStatePropertyIds::DENOISER_STRENGTH, 1.0 },
        { &panel->denoiserSlider, 0.0, QuorvelStatePropertyIds::DENOISER_STRENGTH, 0.0 },
        { &panel->lowCutSlider, 150.0, QuorvelStatePropertyIds::LOW_CUT_FREQUENCY, 150.0 },
        { &panel->lowCutSlider, 300.0, QuorvelStatePropertyIds::LOW_CUT_FREQUENCY, 300.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property.toString() + " " + juce::String (c.value));
        c.slider->setValue (c.value, juce::sendNotificationSync);

        const auto stored = quorvelStates[c.property];
        EXPECT_TRUE (stored.isDouble());
        EXPECT_EQ ((double) stored, c.stored);
    }

    // Slider values belong to the device tree; nothing may spill into the GUI tree.
    EXPECT_EQ (guiComponents.getNumProperties(), 0);
}

TEST_F (LiveFeaturesPanelTest, AdaptiveRangeWritesBothEndsAndOnlyTheMovedOneNotifies)
{
    PropertyRecorder recorder (quorvelStates);
    auto& range = panel->adaptiveGainSlider;

    range.setMinAndMaxValues (3.0, 9.0, juce::sendNotificationSync);
    // An assertion rather than an expectation, since the following lines index into the list and
    // would read past its end if a write were absent.
    ASSERT_EQ (recorder.writes.size(), 2u);
    EXPECT_EQ (recorder.writes[0].property, QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX);
    EXPECT_EQ (recorder.writes[1].property, QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN);
    EXPECT_TRUE (recorder.writes[0].value.isDouble());
    EXPECT_EQ ((double) recorder.writes[0].value, 9.0);
    EXPECT_EQ ((double) recorder.writes[1].value, 3.0);

    // Dragging the lower thumb: the unchanged maximum is rewritten silently.
    recorder.writes.clear();
    range.setMinValue (4.0, juce::sendNotificationSync);
    ASSERT_EQ (recorder.writes.size(), 1u);
    EXPECT_EQ (recorder.writes[0].property, QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN);
    EXPECT_EQ ((double) recorder.writes[0].value, 4.0);
}

// The packed value carries band and gain in one integer: band index times 100 plus the size of the
// gain, with the gain's sign on the whole. Band 5 at -3 gives -(5 * 100 + 3) = -503.
TEST_F (LiveFeaturesPanelTest, BandSliderWritesTheGainsTextThenThePackedGain)
{
    PropertyRecorder recorder (quorvelStates);

    panel->graphicEq.bands[5]->slider.setValue (-3.0, juce::sendNotificationSync);

    ASSERT_EQ (recorder.writes.size(), 2u);
    // The text with the gains of all bands is written before the packed value, and both happen
    // inside the synchronous slider callback.
    EXPECT_EQ (recorder.writes[0].property, QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS);
    EXPECT_TRUE (recorder.writes[0].value.isString());
    EXPECT_EQ (recorder.writes[0].value.toString(), "0,0,0,0,0,-3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ (recorder.writes[1].property, QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN);
    EXPECT_TRUE (recorder.writes[1].value.isInt());
    EXPECT_EQ ((int) recorder.writes[1].value, -503);
}

// A text with fewer entries than bands is accepted: "0,2.0,0" changes band 1 alone, the bands
// without an entry stay at 0, and the text written back has the full length with "2.0" normalised
// to "2".
TEST_F (LiveFeaturesPanelTest, GainsTextFromTheDeviceRunsTheBandAlgorithmForChangedBandsOnly)
{
    PropertyRecorder recorder (quorvelStates);

    // The band sliders notify asynchronously, as they do when the dispatcher applies a text.
    panel->graphicEq.setGainsFromString ("0,2.0,0");
    // The notifications are still queued at this point, so a write seen here would mean that the
    // bands had notified synchronously.
    EXPECT_TRUE (recorder.writes.empty());

    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return recorder.writes.size() >= 2; }));
    // Waits beyond the two expected writes, so that a surplus one from an unchanged band would
    // show up in the comparisons.
    TestHelpers::pumpFor (50);

    EXPECT_EQ (recorder.valuesOf (QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS),
               std::vector<juce::var> { "0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0" });
    // Band 1 at gain 2 packs to 1 * 100 + 2 = 102; the unchanged bands 0 and 2 contribute nothing.
    EXPECT_EQ (recorder.valuesOf (QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN), std::vector<juce::var> { 102 });
}

TEST_F (LiveFeaturesPanelTest, ResetAllWritesOnePackedValuePerChangedBand)
{
    PropertyRecorder recorder (quorvelStates);

    // All bands flat: nothing to write.
    panel->graphicEq.resetAllButton.triggerClick();
    // The click is delivered through the message loop, so the loop must run before an empty list
    // proves anything.
    TestHelpers::pumpFor (200);
    EXPECT_TRUE (recorder.writes.empty());

    auto& bands = panel->graphicEq.bands;
    bands[2]->slider.setValue (4.0, juce::sendNotificationSync);
    bands[7]->slider.setValue (-5.0, juce::sendNotificationSync);
    bands[22]->slider.setValue (6.0, juce::sendNotificationSync);
    // Drops the writes made while setting up the three bands, leaving those of the reset.
    recorder.writes.clear();

    panel->graphicEq.resetAllButton.triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return recorder.valuesOf (QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN).size() >= 3; }));
    TestHelpers::pumpFor (100);

    // A flat band still sends its index: bands 2, 7 and 22 at gain 0 pack to 200, 700 and 2200, in
    // ascending band order.
    EXPECT_EQ (recorder.valuesOf (QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN),
               (std::vector<juce::var> { 200, 700, 2200 }));
    // Three bands change but the text notifies once, already with its final flat content.
    // Intermediate texts with some bands still raised would appear here as extra entries.
    EXPECT_EQ (recorder.valuesOf (QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS),
               std::vector<juce::var> { DefaultStates::DEFAULT_GRAPHIC_EQ_GAINS });
}

// Each click must give exactly one 1.0 and then one 0.0, whether it comes from the pointer or from
// triggerClick.
TEST_F (LiveFeaturesPanelTest, RecAndCalibSendOnePressAndOneReleasePerClick)
{
    OscTestPeer peer;
    connectTo (peer);
    showOnDesktop();

    struct Case
    {
        const char* how;
        int gapMs; // between the pointer's down and up; -1: a click without the pointer (keyboard)
    };

    // A quick tap releases before the press is painted; the button then shows
    // "down" once more for 100 ms, which must not count as a second press.
    const Case clicks[] = { { "quick tap", 0 }, { "held 100 ms", 100 }, { "keyboard", -1 } };

    for (auto* button : { &panel->audioRecorderButton, &panel->calibrationButton })
    {
        // The property name doubles as the last part of the OSC address, so one lookup covers both
        // the tree check and the message check.
        const auto property = button == &panel->audioRecorderButton ? GuiComponentPropertyIds::AUDIO_RECORDER_BUTTON
                                                                     : GuiComponentPropertyIds::CALIBRATION_BUTTON;
        const auto address = "/quorvel/" + property.toString();

        peer.clear();
        pointer (*button, {}); // hovering sends nothing
        EXPECT_TRUE (peer.collectFor (150).empty()) << address;

        for (const auto& c : clicks)
        {
            SCOPED_TRACE (address + ", " + c.how);
            peer.clear();

            if (c.gapMs < 0)
            {
                // This click is posted, not executed here, so the pressed value cannot be checked
                // right after it as in the pointer branch.
                button->triggerClick();
            }
            else
            {
                pointer (*button, juce::ModifierKeys::leftButtonModifier);
                // The press is written during the mouse event itself, before the loop is pumped,
                // so even a tap with a gap of 0 ms has its 1.0 recorded.
                EXPECT_EQ ((double) guiComponents[property], 1.0);
                TestHelpers::pumpFor (c.gapMs);
                pointer (*button, {});
            }

            ASSERT_TRUE (peer.waitForMessages (2));
            peer.collectFor (400); // past the button's 100 ms of "down" after a quick tap
            // Waiting for two messages proves that at least two came; counting again after the
            // extra 400 ms proves that no third followed.
            ASSERT_EQ (peer.getMessages().size(), 2u);
            EXPECT_EQ (OscTestPeer::describe (peer.getMessages()[0]), address + " f 1.0");
            EXPECT_EQ (OscTestPeer::describe (peer.getMessages()[1]), address + " f 0.0");
            EXPECT_TRUE (guiComponents[property].isDouble());
            EXPECT_EQ ((double) guiComponents[property], 0.0);
        }
    }

    // An alert here would mean that a send had been reported as failed although the peer was
    // linked.
    EXPECT_FALSE (panel->errorHandler.alertWindow->isVisible());
}

TEST_F (LiveFeaturesPanelTest, EnglishSendsTrueOrFalseAsText)
{
    OscTestPeer peer;
    connectTo (peer);
    osc.receiverPort = 9005; // receiver counted as open; nothing is bound

    auto& toggle = panel->englishCalibrationToggle;
    const juce::String address = "/quorvel/ApplyEnableEnglishCalibration";

    // The click takes effect asynchronously, so the toggle and the tree are read only after the
    // message has arrived.
    toggle.triggerClick();
    ASSERT_TRUE (peer.waitForMessages (1));
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (guiComponents[GuiComponentPropertyIds::ENGLISH_CALIBRATION_STATE].isString());
    EXPECT_EQ (guiComponents[GuiComponentPropertyIds::ENGLISH_CALIBRATION_STATE].toString(), "true");

    toggle.triggerClick();
    ASSERT_TRUE (peer.waitForMessages (2));
    EXPECT_EQ (guiComponents[GuiComponentPropertyIds::ENGLISH_CALIBRATION_STATE].toString(), "false");

    // Checked together at the end, so that an extra message from either click would break the
    // count of two.
    const auto messages = peer.getMessages();
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (OscTestPeer::describe (messages[0]), address + " s true");
    EXPECT_EQ (OscTestPeer::describe (messages[1]), address + " s false");
}

// The box's ids start at 1 while the device gets the zero-based index: id 3 is index 2, stored and
// sent as the string "2".
TEST_F (LiveFeaturesPanelTest, OutputPadSendsTheIndexAsTextAndLocksTheBoxForASecond)
{
    OscTestPeer peer;
    connectTo (peer);
    auto& pad = panel->outputPadComboBox;

    // Taken before the selection starts the lock, so the measured time cannot come out shorter
    // than the lock itself.
    const auto lockedAt = juce::Time::getMillisecondCounter();
    pad.setSelectedId (3, juce::sendNotificationSync); // "Pad: -12dB"

    EXPECT_TRUE (guiComponents[GuiComponentPropertyIds::PAD_GAIN_MULTIPLIER_GUI_STATE].isString());
    EXPECT_EQ (guiComponents[GuiComponentPropertyIds::PAD_GAIN_MULTIPLIER_GUI_STATE].toString(), "2");
    EXPECT_FALSE (pad.isEnabled());

    ASSERT_TRUE (peer.waitForMessages (1));
    EXPECT_EQ (OscTestPeer::describe (peer.getMessages()[0]), "/quorvel/ApplyOutputPadGainMultiplier s 2");

    // A timer never fires early, so the time until the box is free again is at least the lock.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return pad.isEnabled(); }, 20000));
    // Leaves 100 ms of tolerance below the nominal second. The unsigned subtraction stays correct
    // even if the millisecond counter wraps in between.
    EXPECT_GE (juce::Time::getMillisecondCounter() - lockedAt, 900u);
    // Flushes whatever the sender still has under way before counting again: unlocking the box
    // must not send the pad a second time.
    ASSERT_TRUE (peer.flush (osc.sender));
    EXPECT_EQ (peer.getMessages().size(), 1u);
}

TEST_F (LiveFeaturesPanelTest, ClosingThePanelWhileThePadIsLockedIsSafe)
{
    OscTestPeer peer;
    connectTo (peer);

    // Starts the delayed unlock, which is still outstanding when the panel is destroyed below.
    panel->outputPadComboBox.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_FALSE (panel->outputPadComboBox.isEnabled());

    // A new panel, likely at the old one's address, must not be touched by the old delay.
    panel.reset();
    panel = std::make_unique<LiveFeaturesPanel> (shown, guiComponents, quorvelStates);
    // Disabled by hand, without starting a new delay. If the old panel's delay reached this box it
    // would enable it, and the last check would fail.
    panel->outputPadComboBox.setEnabled (false);

    // Longer than the lock of about a second, so the old delay has had its chance to fire.
    TestHelpers::pumpFor (1300);
    EXPECT_FALSE (panel->outputPadComboBox.isEnabled());
}

TEST_F (LiveFeaturesPanelTest, LineLevelModeSetsTheScalesAndTheModeDefaults)
{
    struct Case
    {
        bool lineLevel;
        double lowest, highest, max, min;
    };

    // Both range ends differ between the two modes, 2 and -2 against 9 and 3, so each switch gives
    // two notifying writes. With an equal value on one end the recorder would see just one.
    const Case cases[] = {
        { true, -3.0, 3.0, 2.0, -2.0 },
        { false, 0.0, 16.0, 9.0, 3.0 },
    };

    PropertyRecorder recorder (quorvelStates);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lineLevel ? "line" : "mic");
        recorder.writes.clear();
        panel->setLineLevelMode (c.lineLevel);

        // The two sliders lie on top of each other, so they need the same scale for a thumb
        // position to mean the same gain on both.
        for (auto* slider : { &panel->adaptiveGainSlider, &panel->hardwareGainSlider })
        {
            EXPECT_EQ (slider->getMinimum(), c.lowest);
            EXPECT_EQ (slider->getMaximum(), c.highest);
            EXPECT_EQ (slider->getInterval(), 1.0);
        }

        ASSERT_EQ (recorder.writes.size(), 2u);
        EXPECT_EQ (recorder.writes[0].property, QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX);
        EXPECT_EQ (recorder.writes[1].property, QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN);
        EXPECT_TRUE (recorder.writes[0].value.isDouble());
        EXPECT_TRUE (recorder.writes[1].value.isDouble());
        EXPECT_EQ ((double) recorder.writes[0].value, c.max);
        EXPECT_EQ ((double) recorder.writes[1].value, c.min);
    }
}

// Each update reads the current hardware gain from the tree, appends it to the history and shows
// the lowest and highest remaining sample as the two thumbs.
TEST_F (LiveFeaturesPanelTest, HardwareGainDisplayKeepsTheLastTwelveSamples)
{
    // Opens the user range to 0..16 so that limiting to that range cannot disturb samples 1 to 13.
    panel->adaptiveGainSlider.setMinAndMaxValues (0.0, 16.0, juce::dontSendNotification);
    auto& display = panel->hardwareGainSlider; // on its 0.1 grid until a level mode is set

    for (int sample = 1; sample <= 13; ++sample)
    {
        quorvelStates.setProperty (QuorvelStatePropertyIds::HARDWARE_GAIN, (double) sample, nullptr);
        panel->updateAdaptiveGainValues();

        // The window is just full here: samples 1 to 12 are all kept, so the thumbs sit at 1 and
        // 12.
        if (sample == 12)
        {
            EXPECT_NEAR (display.getMinValue(), 1.0, 1.0e-6);
            EXPECT_NEAR (display.getMaxValue(), 12.0, 1.0e-6);
        }
    }

    // Sample 13 pushes out the oldest one, 1, which leaves 2 to 13. The front is therefore 2 and
    // both thumbs have moved up by one.
    EXPECT_EQ (panel->hardwareGainHistory.size(), 12u);
    EXPECT_EQ (panel->hardwareGainHistory.front(), 2.0f);
    EXPECT_NEAR (display.getMinValue(), 2.0, 1.0e-6);
    EXPECT_NEAR (display.getMaxValue(), 13.0, 1.0e-6);
}

// Both thumbs are limited to the range the user has set, even if no sample lies inside it.
TEST_F (LiveFeaturesPanelTest, HardwareGainDisplayStaysInsideTheUserRange)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        double rangeMin, rangeMax;
        std::vector<double> samples;
        double shownMin, shownMax;
    };

    // For "spread beyond both ends" the samples 12, 1 and 6 have the extremes 1 and 12, which are
    // limited to 4 and 10. With a single sample both thumbs coincide: 12 against 3..9 shows 9
    // twice. A NaN sample ends up at the lower end, 3.
    const Case cases[] = {
        { "one sample inside", 4, 10, { 7 }, 7, 7 },
        { "one sample below", 4, 10, { 2 }, 4, 4 },
        { "samples below", 4, 10, { 2, 2 }, 4, 4 },
        { "spread", 0, 16, { 3, 12, 5 }, 3, 12 },
        { "spread beyond both ends", 4, 10, { 12, 1, 6 }, 4, 10 },
        { "above the range", 3, 9, { 12 }, 9, 9 },
        { "not a number", 3, 9, { nan }, 3, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A new panel per case, because the history belongs to the panel and samples from the
        // previous case would otherwise count towards the extremes.
        LiveFeaturesPanel fresh (shown, guiComponents, quorvelStates);
        fresh.adaptiveGainSlider.setMinAndMaxValues (c.rangeMin, c.rangeMax, juce::dontSendNotification);

        for (auto sample : c.samples)
        {
            // The tree is shared by the cases, but the display follows on the explicit update call
            // below, one call per sample.
            quorvelStates.setProperty (QuorvelStatePropertyIds::HARDWARE_GAIN, sample, nullptr);
            fresh.updateAdaptiveGainValues();
        }

        EXPECT_NEAR (fresh.hardwareGainSlider.getMinValue(), c.shownMin, 1.0e-6);
        EXPECT_NEAR (fresh.hardwareGainSlider.getMaxValue(), c.shownMax, 1.0e-6);
    }
}
