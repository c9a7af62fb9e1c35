/*
 * Passes single key presses straight to the main window's keyboardAccess, naming the target
 * control, so no control needs the real keyboard focus. The return value tells whether the key was
 * taken; the effect is then looked for in a property tree, in the messages a test peer receives,
 * or on screen. Most effects arrive through the message loop, hence the pumping between a press
 * and its check. Messages caused by the setup must be emptied out with sent() before the press, or
 * they would count as the key's own.
 */
#include "../app/MainComponentFixture.h"

#include <gtest/gtest.h>

namespace Q = QuorvelStatePropertyIds;
namespace G = GuiComponentPropertyIds;

namespace
{
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);
    const juce::KeyPress left (juce::KeyPress::leftKey), right (juce::KeyPress::rightKey);
    const juce::KeyPress pageUp (juce::KeyPress::pageUpKey), pageDown (juce::KeyPress::pageDownKey);
    const juce::KeyPress home (juce::KeyPress::homeKey), end (juce::KeyPress::endKey);
    const juce::KeyPress del (juce::KeyPress::deleteKey);

    // A float message as the peer prints it (the value travels as a 32-bit float).
    juce::String floatMessage (const juce::String& name, double value)
    {
        // Narrowing to float and widening again gives the expected text the same rounding as the
        // sent value: 0.29 has no exact 32-bit form.
        return "/quorvel/" + name + " f " + juce::var ((double) (float) value).toString();
    }

    // Linked, laid out and uncovered, as a user finds the window after Connect.
    void prepare (MainComponentFixture& f)
    {
        auto& main = f.create();
        f.linkSenderToPeer();
        main.addToDesktop (0);
        main.setVisible (true);
        // The cover must be gone before any key is tried, because a key for a covered control is
        // swallowed without effect.
        main.connectionRequiredLabel.setVisible (false);
        // The image is thrown away; the painting is what counts, since the equaliser places its
        // bands then.
        main.createComponentSnapshot (main.getLocalBounds());
    }

    // Everything the peer receives until a quiet moment, as text lines.
    juce::StringArray drainWire (MainComponentFixture& f, size_t atLeast)
    {
        // The result of the wait is not checked here; a message that fails to come shows up as a
        // difference in the caller's comparison.
        f.peer.waitForMessages (atLeast);
        return f.sent();
    }
} // namespace

TEST (KeyBindings, EachControlKindWritesItsTreeAndSendsAsAMouseChangeWould)
{
    // One key press and its full outcome. The wire list is compared whole and in order, so an
    // extra message fails the row too, and an empty list means that nothing may be sent.
    struct Row
    {
        const char* what;
        // A function rather than a reference, because the window is built anew for each row and
        // does not exist yet when the table is filled.
        std::function<juce::Component& (MainComponent&)> control;
        std::function<void (MainComponent&)> start; // brings the control to its starting value
        juce::KeyPress key;
        // Selects the tree to look in: guiComponents if true, otherwise quorvelStates.
        bool guiTree;
        juce::Identifier property;
        juce::var treeValue;
        juce::StringArray wire;
    };

    // The expected band values carry index and gain in one integer: index times 100 plus the
    // gain's size in dB, with the gain's sign. Index 12 at -1 dB gives -1201, at +6 dB 1206 and at
    // 0 dB 1200.
    auto band1000 = [] (MainComponent& m) -> juce::Component& { return m.liveFeaturesPanel.graphicEq.bands[12]->slider; };
    auto denoiser = [] (MainComponent& m) -> juce::Component& { return m.liveFeaturesPanel.denoiserSlider; };
    auto lowCut = [] (MainComponent& m) -> juce::Component& { return m.liveFeaturesPanel.lowCutSlider; };
    auto minThumb = [] (MainComponent& m) -> juce::Component& { return m.liveFeaturesPanel.adaptiveGainSlider.minimumThumb; };
    auto maxThumb = [] (MainComponent& m) -> juce::Component& { return m.liveFeaturesPanel.adaptiveGainSlider.maximumThumb; };
    auto setSlider = [] (juce::Slider& (*get) (MainComponent&), double v)
    {
        // Captures by copy, as the returned function runs long after setSlider has ended. The
        // synchronous notification makes the slider's listeners run before the call returns.
        return [get, v] (MainComponent& m) { get (m).setValue (v, juce::sendNotificationSync); };
    };
    juce::Slider& (*eqBand) (MainComponent&) = [] (MainComponent& m) -> juce::Slider& { return m.liveFeaturesPanel.graphicEq.bands[12]->slider; };
    juce::Slider& (*denoiserSlider) (MainComponent&) = [] (MainComponent& m) -> juce::Slider& { return m.liveFeaturesPanel.denoiserSlider; };
    juce::Slider& (*lowCutSlider) (MainComponent&) = [] (MainComponent& m) -> juce::Slider& { return m.liveFeaturesPanel.lowCutSlider; };
    auto range = [] (double lo, double hi)
    {
        return [lo, hi] (MainComponent& m) { m.liveFeaturesPanel.adaptiveGainSlider.setMinAndMaxValues (lo, hi, juce::sendNotificationSync); };
    };
    auto none = [] (MainComponent&) {};

    // The denoiser slider counts in hundredths of the tree value: from 28, one step right gives 29
    // and so 0.29, and Page Up gives 38 and so 0.38. When a range thumb runs into the other one,
    // both ends are sent, the unmoved one first: from 3 to 9, End on the low thumb sends maximum
    // 9, then minimum 9. A plain step from 3 to 4 sends the minimum alone.
    const Row rows[] = {
        { "band one step down", band1000, none, down, false, Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN, -1201, { "/quorvel/IntCodedGraphicEqBandGain i -1201" } },
        { "band Page Up stops at +6 dB", band1000, none, pageUp, false, Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN, 1206, { "/quorvel/IntCodedGraphicEqBandGain i 1206" } },
        { "band Delete back to 0 dB", band1000, setSlider (eqBand, -3.0), del, false, Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN, 1200, { "/quorvel/IntCodedGraphicEqBandGain i 1200" } },
        { "denoiser fine step is 0.01", denoiser, setSlider (denoiserSlider, 28.0), right, false, Q::DENOISER_STRENGTH, (double) 0.29f, { floatMessage ("DenoiserStrength", 0.29f) } },
        { "denoiser ten steps", denoiser, setSlider (denoiserSlider, 28.0), pageUp, false, Q::DENOISER_STRENGTH, (double) 0.38f, { floatMessage ("DenoiserStrength", 0.38f) } },
        { "denoiser Delete to its default", denoiser, setSlider (denoiserSlider, 70.0), del, false, Q::DENOISER_STRENGTH, (double) 0.28f, { floatMessage ("DenoiserStrength", 0.28f) } },
        { "low cut one Hz down", lowCut, setSlider (lowCutSlider, 155.0), left, false, Q::LOW_CUT_FREQUENCY, 154.0, { floatMessage ("LowCutFrequencyInHz", 154.0) } },
        { "low cut End", lowCut, setSlider (lowCutSlider, 155.0), end, false, Q::LOW_CUT_FREQUENCY, 300.0, { floatMessage ("LowCutFrequencyInHz", 300.0) } },
        { "low cut Delete to its default", lowCut, setSlider (lowCutSlider, 250.0), del, false, Q::LOW_CUT_FREQUENCY, 155.0, { floatMessage ("LowCutFrequencyInHz", 155.0) } },
        { "range low thumb up", minThumb, range (3.0, 9.0), up, false, Q::ADAPTIVE_GAIN_MIN, 4.0, { floatMessage ("AdaptiveGainMin", 4.0) } },
        { "range low thumb stops at the high one", minThumb, range (3.0, 9.0), end, false, Q::ADAPTIVE_GAIN_MIN, 9.0,
          { floatMessage ("AdaptiveGainMax", 9.0), floatMessage ("AdaptiveGainMin", 9.0) } },
        { "range high thumb Home stops at the low one", maxThumb, range (3.0, 9.0), home, false, Q::ADAPTIVE_GAIN_MAX, 3.0,
          { floatMessage ("AdaptiveGainMin", 3.0), floatMessage ("AdaptiveGainMax", 3.0) } },
        { "bypass toggle with Space", [] (MainComponent& m) -> juce::Component& { return *m.effectBypassPanel.bypassToggles[1]; },
          none, space, false, Q::BYPASS_DENOISER, 1.0, { floatMessage ("DenoiserBypassed", 1.0) } },
        { "Reset All with Enter", [] (MainComponent& m) -> juce::Component& { return m.liveFeaturesPanel.graphicEq.resetAllButton; },
          setSlider (eqBand, -3.0), enter, false, Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN, 1200, { "/quorvel/IntCodedGraphicEqBandGain i 1200" } },
        { "48V stages with Space, nothing sent yet", [] (MainComponent& m) -> juce::Component& { return m.staticFeaturesPanel.phantomPowerButton; },
          none, space, true, G::PHANTOM_POWER_GUI_STATE, 1, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A new window and peer for each row, so no value or message carries over from the row
        // before.
        MainComponentFixture f;
        prepare (f);
        auto& main = *f.main;
        row.start (main);
        f.sent(); // what the start sent

        auto& tree = row.guiTree ? main.guiComponents : main.quorvelStates;
        EXPECT_TRUE (main.keyboardAccess.keyPressed (row.key, &row.control (main)));
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return tree[row.property] == row.treeValue; }))
            << "tree holds " << tree[row.property].toString();
        // Joined into one string so that a failure prints both lists in full.
        EXPECT_EQ (drainWire (f, (size_t) row.wire.size()).joinIntoString (" | "), row.wire.joinIntoString (" | "));
    }
}

TEST (KeyBindings, KeysOutsideAControlsSetAreLeftToOthers)
{
    MainComponentFixture f;
    prepare (f);
    auto& main = *f.main;
    auto& live = main.liveFeaturesPanel;

    // Sliders without a reset value keep Delete; modifiers are not ours; Tab moves on.
    live.graphicEq.bands[0]->slider.setDoubleClickReturnValue (false, 0.0);
    EXPECT_FALSE (main.keyboardAccess.keyPressed (del, &live.graphicEq.bands[0]->slider));
    // Shift+Up is refused although plain Up moves a slider; a modifier is accepted for Alt+Down on
    // a combo box, as the next test shows.
    EXPECT_FALSE (main.keyboardAccess.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0),
                                                  &live.denoiserSlider));
    EXPECT_FALSE (main.keyboardAccess.keyPressed (juce::KeyPress (juce::KeyPress::tabKey), &live.denoiserSlider));
    EXPECT_FALSE (main.keyboardAccess.keyPressed (juce::KeyPress ('a'), &main.footer.enableAllWarningsButton));
    // A refused key must also have no side effect, so nothing may have reached the peer.
    EXPECT_TRUE (f.sent().isEmpty());
}

TEST (KeyBindings, CombosOpenAndTheLevelSwitchAsksFirst)
{
    MainComponentFixture f;
    prepare (f);
    auto& main = *f.main;

    auto& pad = main.liveFeaturesPanel.outputPadComboBox;
    EXPECT_TRUE (main.keyboardAccess.keyPressed (space, &pad));
    // The popup opens and closes through the message loop, so both states are waited for.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return pad.isPopupActive(); }));
    pad.hidePopup();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! pad.isPopupActive(); }));

    auto& presets = main.header.presetBox;
    EXPECT_TRUE (main.keyboardAccess.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0), &presets));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return presets.isPopupActive(); }));
    EXPECT_EQ (presets.getSelectedItemIndex(), -1) << "opening chose nothing";
    presets.hidePopup();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! presets.isPopupActive(); }));

    // The level switch behaves as clicked: the warning first, the request after "Switch to ...".
    auto& footer = main.footer;
    EXPECT_TRUE (main.keyboardAccess.keyPressed (space, &footer.levelModeToggle));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return footer.levelModeAlertWindow->isVisible(); }));
    // Checked while the question is still open: asking alone must not send the request.
    EXPECT_TRUE (f.sent().isEmpty());
    // triggerClick posts the click instead of running it here, so the next line waits for one
    // message.
    footer.levelModeAlertWindow->okButton.triggerClick();
    EXPECT_EQ (drainWire (f, 1), juce::StringArray ("/quorvel/SwitchLineLevelModeAfterRestart i 1"));
}

TEST (KeyBindings, UnderTheCoverAKeyDoesWhatAClickDoesThere)
{
    // Nothing: the cover takes the clicks, and the keys go nowhere either.
    // (Uncovered, keys meet the same errors as clicks: NoLinkRefusalTest.)
    MainComponentFixture f;
    // prepare is not used here: it would link the sender and hide the cover, and this test needs
    // neither done.
    auto& main = f.create();
    main.addToDesktop (0);
    main.setVisible (true);
    main.createComponentSnapshot (main.getLocalBounds());
    auto& english = main.liveFeaturesPanel.englishCalibrationToggle;

    // The key counts as taken even though it does nothing, so it is not offered to another
    // handler.
    EXPECT_TRUE (main.keyboardAccess.keyPressed (space, &english));
    // An absence offers no condition to wait for, so a fixed time gives a wrongly posted click the
    // chance to show itself.
    TestHelpers::pumpFor (100);
    EXPECT_FALSE (english.getToggleState());
    EXPECT_FALSE (main.liveFeaturesPanel.errorHandler.alertWindow->isVisible());
    // Stricter than comparing with false: the property must not have been written at all.
    EXPECT_FALSE (main.guiComponents.hasProperty (G::ENGLISH_CALIBRATION_STATE));
}
