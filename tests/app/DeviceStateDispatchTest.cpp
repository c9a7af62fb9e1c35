/*
 * Feeds device reports into a main component and checks the controls, LEDs, labels and state trees
 * that follow, together with the messages sent back. A test creates the component through the
 * fixture, reports values by their wire names and reads with sent() what the peer received since
 * the previous call, so a bare sent() drops the echoes of the setup. Tests that expect echoes open
 * the sender towards the peer first. Several tables are sequences played on one component, where a
 * row's result depends on the rows before it. The helpers further down report a whole device state
 * in a chosen order, reopen the link, and compare the mode-dependent indicators with the device
 * tree.
 */
#include "MainComponentFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace Ids = QuorvelStatePropertyIds;
using Fixture = MainComponentFixture;

namespace
{
    // Blinking is kept apart from lit because a blinking LED can be in either half of its cycle
    // when it is looked at.
    struct LedState
    {
        bool lit, blinking;
        juce::uint32 colour;
    };

    // Takes a copy of all three values at once, with a running timer counting as blinking, so the
    // checks that follow describe one moment.
    LedState stateOf (CustomLed& led)
    {
        return { led.isLit, led.isTimerRunning(), led.ledColour.getARGB() };
    }

    // Full ARGB values with opaque alpha, since they are compared with getARGB() and a colour
    // without its 0xff alpha would not match.
    constexpr juce::uint32 lawnGreen = 0xff7cfc00, red = 0xffff0000;
} // namespace

// Two different reports drive the same LED, so the later one decides both its light and its
// colour.
TEST (DeviceStateDispatch, SignalLedShowsSpeechInGreenAndClippingInRed)
{
    Fixture f;
    auto& main = f.create();
    auto& led = main.liveFeaturesPanel.signalLed;

    struct Case
    {
        const char* name;
        int value;
        bool lit;
        juce::uint32 colour;
    };

    // The order of the rows matters. Clipping 0 follows a red LED and has to put the colour back
    // to green as well as darken it. Clipping 2 lights the LED in green, so red belongs to the
    // value 1 and not to every non-zero value. The last row shows speech taking over an LED that
    // clipping had just turned red.
    const Case cases[] = {
        { "ClippingDetected", 1, true, red },
        { "ClippingDetected", 0, false, lawnGreen },
        { "ClippingDetected", 2, true, lawnGreen },
        { "SpeechDetected", 0, false, lawnGreen },
        { "ClippingDetected", 1, true, red },
        { "SpeechDetected", 1, true, lawnGreen },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.value));
        f.reportInt (c.name, c.value);
        EXPECT_EQ (led.isLit, c.lit);
        EXPECT_EQ (led.ledColour.getARGB(), c.colour);
    }
}

TEST (DeviceStateDispatch, CalibrationAndRecorderLeds)
{
    Fixture f;
    auto& main = f.create();
    auto& calibration = main.liveFeaturesPanel.calibrationLed;
    auto& recorder = main.liveFeaturesPanel.audioRecorderLed;

    // The two values lie on either side of the change: 0.7 starts the blink and 0.5 ends it.
    f.reportFloat ("CalibrationStatus", 0.7f);
    EXPECT_TRUE (calibration.isTimerRunning());
    f.reportFloat ("CalibrationStatus", 0.5f);
    EXPECT_FALSE (calibration.isTimerRunning());
    // Stopping the timer alone could leave the LED frozen in its lit half, so darkness is checked
    // separately.
    EXPECT_FALSE (calibration.isLit);

    // The expected lit value carries over from row to row: the first 3 finds a dark LED and leaves
    // it dark, while the 3 after the steady green finds it lit and leaves it lit.
    struct Step
    {
        int status;
        LedState expected;
    };

    // 3 starts a red blink from whatever lit state the LED had (the blink timer
    // cannot run here: the loop does not); 2 keeps it blinking; 1 stops it,
    // steady green; 0 dark; 7 changes nothing.
    const Step steps[] = {
        { 3, { false, true, red } },
        { 2, { true, true, red } },
        { 1, { true, false, lawnGreen } },
        { 3, { true, true, red } },
        { 0, { false, false, lawnGreen } },
        { 7, { false, false, lawnGreen } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.status);
        f.reportInt ("AudioRecorderStatus", step.status);
        const auto state = stateOf (recorder);
        EXPECT_EQ (state.lit, step.expected.lit);
        EXPECT_EQ (state.blinking, step.expected.blinking);
        EXPECT_EQ (state.colour, step.expected.colour);
    }
}

// The light shows the value the device has, and the ring concerns the value staged in the GUI
// tree. A device report sets both, while a write to the GUI tree moves only the staged one.
TEST (DeviceStateDispatch, PreAmpAndPhantomShowActiveAndStagedValues)
{
    Fixture f;
    auto& main = f.create();
    auto& panel = main.staticFeaturesPanel;

    f.reportInt ("PreAmpState", 1);
    EXPECT_FALSE (panel.preAmpLeds[0].isLit);
    EXPECT_TRUE (panel.preAmpLeds[1].isLit);
    EXPECT_TRUE (panel.preAmpLeds[1].showRing);
    // The report is an int but the staged copy has to be a double. The kind needs its own check
    // because the cast in the next one would accept an int as well.
    EXPECT_TRUE (main.guiComponents[GuiComponentPropertyIds::PRE_AMP_GUI_STATE].isDouble());
    EXPECT_EQ ((double) main.guiComponents[GuiComponentPropertyIds::PRE_AMP_GUI_STATE], 1.0);

    // Stages gain 2 while the device stays at 1, so the light remains on LED 1 and the ring moves
    // to LED 2. The tree calls its listeners within setProperty, so the result can be checked at
    // once.
    main.guiComponents.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, 2.0, nullptr);
    EXPECT_TRUE (panel.preAmpLeds[1].isLit);
    EXPECT_FALSE (panel.preAmpLeds[1].showRing);
    EXPECT_TRUE (panel.preAmpLeds[2].showRing);

    // Out of range: all dark, no ring.
    f.reportInt ("PreAmpState", 5);
    for (auto& led : panel.preAmpLeds)
    {
        EXPECT_FALSE (led.isLit);
        EXPECT_FALSE (led.showRing);
    }

    // With a single LED the ring means "staged differs from active": none while both are 1, shown
    // once 0 is staged. The gain LEDs differ here, as they ring the staged value even when it is
    // the active one.
    f.reportInt ("PhantomPowerState", 1);
    EXPECT_TRUE (panel.phantomPowerLed.isLit);
    EXPECT_FALSE (panel.phantomPowerLed.showRing);
    main.guiComponents.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, 0, nullptr);
    EXPECT_TRUE (panel.phantomPowerLed.isLit);
    EXPECT_TRUE (panel.phantomPowerLed.showRing);
}

TEST (DeviceStateDispatch, OutputPadEnglishAndVersion)
{
    Fixture f;
    auto& main = f.create();
    auto& live = main.liveFeaturesPanel;

    f.reportInt ("OutputPadMultiplierState", 2);
    // Device states count from 0, but a combo box uses id 0 for "nothing selected", so state 2 is
    // the item with id 3.
    EXPECT_EQ (live.outputPadComboBox.getSelectedId(), 3);
    EXPECT_EQ (live.outputPadComboBox.getText(), "Pad: -12dB");
    f.reportInt ("OutputPadMultiplierState", 9);
    // A state without a matching item clears the text, so the previous "-12dB" does not stay on
    // screen as if it still held.
    EXPECT_EQ (live.outputPadComboBox.getText(), "");

    struct Case
    {
        juce::OSCArgument argument;
        bool on;
    };

    // Only the spellings "true" and "True", the text "1" and the int 1 switch the toggle on; the
    // float 1.0 does not. The expected values alternate, so from the second row on each report has
    // to change the toggle, and one that was ignored would fail at its own row.
    const Case cases[] = {
        { juce::OSCArgument (juce::String ("true")), true },
        { juce::OSCArgument (juce::String ("TRUE")), false },
        { juce::OSCArgument (juce::String ("True")), true },
        { juce::OSCArgument (juce::String ("tRue")), false },
        { juce::OSCArgument ((juce::int32) 1), true },
        { juce::OSCArgument (juce::String ("0")), false },
        { juce::OSCArgument (juce::String ("1")), true },
        { juce::OSCArgument (1.0f), false },
    };

    for (const auto& c : cases)
    {
        f.report ("EnableEnglishCalibrationState", c.argument);
        // getString() is valid only for a string argument, so the failure text asks for the type
        // first.
        EXPECT_EQ (live.englishCalibrationToggle.getToggleState(), c.on) << (c.argument.isString() ? c.argument.getString() : "number");
    }

    f.reportString ("QuorvelerVersion", "1.4.2");
    EXPECT_EQ (main.footer.versionLabel.getText(), "qC v2.1.0 | quorvel 1.4.2");
}

// A live setting reported by the device passes through its control and goes back once as an echo.
// A repeated report must end there, or each heartbeat would cause more traffic.
TEST (DeviceStateDispatch, LiveSettingsAreShownAndEchoedOnce)
{
    Fixture f;
    auto& main = f.create();
    f.linkSenderToPeer();
    auto& live = main.liveFeaturesPanel;

    // The sent list is the complete traffic of one step, so an empty list demands silence. The two
    // labels mark the ends of the range: advice at 10 %, a warning at 55 %, neither at 30 %.
    struct Step
    {
        float strength;
        double slider;
        bool advice, warning;
        juce::StringArray sent;
    };

    // The slider shows the percentage; the echo carries the fraction. The same value again sends nothing.
    const Step steps[] = {
        { 0.10f, 10.0, true, false, { "/quorvel/DenoiserStrength f 0.1000000014901161" } },
        { 0.10f, 10.0, true, false, {} },
        { 0.55f, 55.0, false, true, { "/quorvel/DenoiserStrength f 0.550000011920929" } },
        { 0.3f, 30.0, false, false, { "/quorvel/DenoiserStrength f 0.300000011920929" } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.strength);
        f.reportFloat ("DenoiserStrength", step.strength);
        // A tolerance is needed because 0.10f widened to double is 0.1000000014901161, which makes
        // about 10.00000015 percent and not exactly 10.
        EXPECT_NEAR (live.denoiserSlider.getValue(), step.slider, 1.0e-4);
        EXPECT_EQ (live.denoiserAdviceLabel.isVisible(), step.advice);
        EXPECT_EQ (live.denoiserWarningLabel.isVisible(), step.warning);
        EXPECT_EQ (f.sent(), step.sent);
    }

    f.reportFloat ("LowCutFrequencyInHz", 155.0f);
    EXPECT_EQ (live.lowCutSlider.getValue(), 155.0);
    EXPECT_EQ (f.sent(), juce::StringArray ("/quorvel/LowCutFrequencyInHz f 155.0"));

    // A change of kind alone (int where a double was) counts as a change.
    f.reportInt ("LowCutFrequencyInHz", 155);
    // The report was an int, yet the echo still goes out as a float, the type this setting has on
    // the wire.
    EXPECT_EQ (f.sent(), juce::StringArray ("/quorvel/LowCutFrequencyInHz f 155.0"));
}

// No sender is opened here, so each echo fails. The control must show the new value all the same,
// and the failure must reach the user.
TEST (DeviceStateDispatch, WithTheSenderClosedTheScreenFollowsAndTheSendIsReported)
{
    Fixture f;
    auto& main = f.create();
    auto& live = main.liveFeaturesPanel;
    auto& window = *main.shownDevice.errorHandler.alertWindow;

    // Each setting has its own control, so a row brings its own check. The lambdas capture locals
    // by reference and may be called only inside this test.
    struct Case
    {
        const char* name;
        juce::OSCArgument value;
        std::function<bool()> shown;
    };

    // The maximum comes before the minimum so that 4 already lies below 10 and neither thumb has
    // to push the other.
    const Case cases[] = {
        { "DenoiserStrength", juce::OSCArgument (0.55f), [&] { return live.denoiserSlider.getValue() == 55.0 && live.denoiserWarningLabel.isVisible(); } },
        { "LowCutFrequencyInHz", juce::OSCArgument (120.0f), [&] { return live.lowCutSlider.getValue() == 120.0; } },
        { "AdaptiveGainMax", juce::OSCArgument (10.0f), [&] { return live.adaptiveGainSlider.getMaxValue() == 10.0; } },
        { "AdaptiveGainMin", juce::OSCArgument (4.0f), [&] { return live.adaptiveGainSlider.getMinValue() == 4.0; } },
        { "IntCodedGraphicEqBandGain", juce::OSCArgument ((juce::int32) -503), [&] { return live.graphicEq.bands[5]->slider.getValue() == -3.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Hidden before each report, because a window left open by the previous row would satisfy
        // the visibility check without a new error.
        window.setVisible (false);
        f.report (c.name, c.value);
        EXPECT_TRUE (c.shown());
        EXPECT_TRUE (window.isVisible());
        EXPECT_EQ (window.messageLabel.getText(), "ERROR: \n \nOSC sender not connected.");
    }

    // The failed echoes must not have opened a sender on their own.
    EXPECT_EQ (main.oscInterface().senderPort, -1);
}

TEST (DeviceStateDispatch, EqualiserBandsFromBothWireForms)
{
    Fixture f;
    auto& main = f.create();
    f.linkSenderToPeer();
    auto& eq = main.liveFeaturesPanel.graphicEq;

    // Band and gain share one integer: the band times 100 plus the size of the gain, with the sign
    // of the gain in front. So -503 is band 5 at -3 dB, and 102 is band 1 at +2 dB.
    f.reportInt ("IntCodedGraphicEqBandGain", -503);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return eq.bands[5]->slider.getValue() == -3.0; }));
    EXPECT_EQ (f.sent(), juce::StringArray ("/quorvel/IntCodedGraphicEqBandGain i -503"));
    // One band's report also updates the text that lists all gains in band order, where -3 stands
    // at index 5, the sixth place.
    EXPECT_EQ (main.quorvelStates[Ids::GRAPHIC_EQ_GAINS], juce::var ("0,0,0,0,0,-3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));

    // A band index beyond the equaliser changes no slider but is still sent.
    f.reportInt ("IntCodedGraphicEqBandGain", 2300);
    // 2300 unpacks to band 23 with gain 0, an index for which there is no slider.
    EXPECT_EQ (f.sent(), juce::StringArray ("/quorvel/IntCodedGraphicEqBandGain i 2300"));
    for (auto* band : eq.bands)
        EXPECT_EQ (band->slider.getValue(), band == eq.bands[5] ? -3.0 : 0.0);

    // The gains text sets the bands it names; each band that changes goes out as its packed integer.
    f.reportString ("GraphicEqGains", "1,2,-9");
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return eq.bands[2]->slider.getValue() == -9.0; }));
    EXPECT_EQ (eq.bands[0]->slider.getValue(), 1.0);
    EXPECT_EQ (eq.bands[1]->slider.getValue(), 2.0);
    // The text holds three gains, so band 5 lies past its end and keeps the -3 from before.
    EXPECT_EQ (eq.bands[5]->slider.getValue(), -3.0);
    ASSERT_TRUE (f.peer.waitForMessages (3)); // the bands notify asynchronously
    auto sent = f.sent();
    // The order in which the bands send is not part of the check. Sorted as text, "-209" comes
    // before "1", and "1" before "102".
    sent.sort (false);
    EXPECT_EQ (sent, juce::StringArray ({ "/quorvel/IntCodedGraphicEqBandGain i -209",
                                          "/quorvel/IntCodedGraphicEqBandGain i 1",
                                          "/quorvel/IntCodedGraphicEqBandGain i 102" }));
}

// The minimum must not end up above the maximum. When a report would cross the other thumb, that
// thumb is moved and sent first, and then the reported value follows.
TEST (DeviceStateDispatch, AdaptiveRangeKeepsItsThumbsInOrder)
{
    Fixture f;
    auto& main = f.create();
    f.linkSenderToPeer();
    auto& live = main.liveFeaturesPanel;

    struct Step
    {
        const char* what;
        const char* name;
        float value;
        double shownMin, shownMax;
        juce::StringArray sent;
    };

    // Each row starts from the range the row before left. From 3 to 9, a maximum of 2 is below the
    // minimum of 3, so 2 is sent as the minimum and then as the maximum. From 2 to 2, a minimum of
    // 5 first lifts the maximum to 5.
    const Step steps[] = {
        { "a minimum", "AdaptiveGainMin", 3.0f, 3.0, 0.0, { "/quorvel/AdaptiveGainMin f 3.0" } },
        { "a maximum above it", "AdaptiveGainMax", 9.0f, 3.0, 9.0, { "/quorvel/AdaptiveGainMax f 9.0" } },
        { "a maximum not above the last minimum pulls the minimum down first", "AdaptiveGainMax", 2.0f, 2.0, 2.0,
          { "/quorvel/AdaptiveGainMin f 2.0", "/quorvel/AdaptiveGainMax f 2.0" } },
        { "a minimum not below the last maximum pushes the maximum up first", "AdaptiveGainMin", 5.0f, 5.0, 5.0,
          { "/quorvel/AdaptiveGainMax f 5.0", "/quorvel/AdaptiveGainMin f 5.0" } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        f.reportFloat (step.name, step.value);
        // The lists are compared in order, because the order is the rule: a device that took the
        // reported value first would briefly hold a crossed range.
        EXPECT_EQ (f.sent(), step.sent);
        EXPECT_EQ (live.adaptiveGainSlider.getMinValue(), step.shownMin);

        // A shownMax of 0.0 in the first row stands for "no maximum reported yet", so there is
        // nothing to compare on that side.
        if (step.shownMax > 0.0)
        {
            EXPECT_EQ (live.adaptiveGainSlider.getMaxValue(), step.shownMax);
            EXPECT_EQ (main.shownLink().lastAdaptiveGainMin, (float) step.shownMin);
            EXPECT_EQ (main.shownLink().lastAdaptiveGainMax, (float) step.shownMax);
        }

        if (step.value == 9.0f)
        {
            // The text names both thumbs, so the 0.0 passed in does not appear in it.
            EXPECT_EQ (live.adaptiveGainSlider.getTextFromValue (0.0), "3dB | 9dB");
        }
    }
}

// A change of level mode moves the range to the other scale, locks or frees the mic-only controls,
// and changes the LEDs, the footer and the presets on offer, all from one reported value.
TEST (DeviceStateDispatch, LevelModeSwitchesTheWholeScreen)
{
    Fixture f;
    auto& main = f.create();
    f.linkSenderToPeer();
    auto& staticPanel = main.staticFeaturesPanel;
    auto& live = main.liveFeaturesPanel;

    f.reportFloat ("AdaptiveGainMin", 3.0f);
    f.reportFloat ("AdaptiveGainMax", 9.0f);
    f.reportInt ("PhantomPowerState", 1);
    f.reportInt ("PreAmpState", 1);
    f.reportInt ("LineLevelModeActive", 0); // learnt: a switch is a change from a known mode
    f.sent();

    f.reportInt ("LineLevelModeActive", 1);
    // The new range is -2 to 2, but the last minimum was 3. The maximum of 2 would fall below it,
    // so the minimum first drops to 2, then the maximum goes out, and last the real minimum of -2.
    // Hence three messages for two values.
    EXPECT_EQ (f.sent(), juce::StringArray ({ "/quorvel/AdaptiveGainMin f 2.0",
                                              "/quorvel/AdaptiveGainMax f 2.0",
                                              "/quorvel/AdaptiveGainMin f -2.0" }));
    EXPECT_FALSE (staticPanel.phantomPowerButton.isEnabled());
    EXPECT_FALSE (staticPanel.preAmpGainButton.isEnabled());
    EXPECT_FALSE (staticPanel.applyButton.isEnabled());
    // The device reported phantom power on before the switch, so the LED is dark because of the
    // mode and not because of the value.
    EXPECT_FALSE (staticPanel.phantomPowerLed.isLit);
    for (auto& led : staticPanel.preAmpLeds)
    {
        EXPECT_TRUE (led.isLit);
        EXPECT_FALSE (led.showRing);
    }
    EXPECT_EQ (live.adaptiveGainSlider.getMinimum(), -3.0);
    EXPECT_EQ (live.adaptiveGainSlider.getMaximum(), 3.0);
    EXPECT_TRUE (main.footer.levelModeLookAndFeel.lineLevelModeActive);
    EXPECT_TRUE (main.footer.lineLevelModeActive);

    // Line level: the header offers only the line preset (and the two commands).
    auto& box = main.header.presetBox;
    EXPECT_FALSE (box.isItemEnabled (1));
    EXPECT_TRUE (box.isItemEnabled (7));
    EXPECT_TRUE (box.isItemEnabled (8));
    EXPECT_TRUE (box.isItemEnabled (9));

    // While line level is active a staged pre-amp value shows no ring.
    main.guiComponents.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, 2.0, nullptr);
    for (auto& led : staticPanel.preAmpLeds)
        EXPECT_FALSE (led.showRing);

    f.reportInt ("LineLevelModeActive", 0);
    // Going back takes two messages: the maximum of 9 is above the old minimum of -2, and the
    // minimum of 3 is then below 9, so no thumb has to give way.
    EXPECT_EQ (f.sent(), juce::StringArray ({ "/quorvel/AdaptiveGainMax f 9.0", "/quorvel/AdaptiveGainMin f 3.0" }));
    EXPECT_TRUE (staticPanel.phantomPowerButton.isEnabled());
    EXPECT_TRUE (staticPanel.preAmpGainButton.isEnabled());
    EXPECT_FALSE (staticPanel.applyButton.isEnabled());
    for (auto& led : staticPanel.preAmpLeds)
        EXPECT_FALSE (led.isLit);
    // -1 matches no LED index. It keeps the gain LEDs dark and nothing staged until the device
    // reports its gain in the new mode.
    EXPECT_EQ ((double) main.quorvelStates[Ids::PRE_AMP_STATE], -1.0);
    EXPECT_EQ ((double) main.guiComponents[GuiComponentPropertyIds::PRE_AMP_GUI_STATE], -1.0);
    EXPECT_EQ (live.adaptiveGainSlider.getMaximum(), 16.0);
    EXPECT_TRUE (box.isItemEnabled (1));
    EXPECT_FALSE (box.isItemEnabled (7));
}

TEST (DeviceStateDispatch, BypassFlagsReachTheTogglesAndGoBackOnlyWhileConnected)
{
    Fixture f;
    auto& main = f.create();
    // Opening the sender alone does not make a link: isConnected stays 0, which is why the first
    // report below causes no echo although the peer could receive one.
    main.oscInterface().connectSender ("127.0.0.1", f.peer.getPort());
    auto& toggles = main.effectBypassPanel.bypassToggles;

    // No link: the tree takes the value, the toggle and the wire do not.
    f.reportInt ("GraphicEqBypassed", 1);
    EXPECT_FALSE (toggles[2]->getToggleState());
    EXPECT_TRUE (f.sent().isEmpty());

    // Sets by hand the flag that a real connect would set. From here on a bypass report reaches
    // both its toggle and the wire.
    main.oscInterface().isConnected.exchange (1);
    f.reportInt ("DeEsserBypassed", 1);
    EXPECT_TRUE (toggles[4]->getToggleState());
    EXPECT_EQ (f.sent(), juce::StringArray ("/quorvel/DeEsserBypassed f 1.0"));

    // A panel click writes the double 1.0 where the device wrote the int 1: one more round.
    toggles[4]->setToggleState (true, juce::dontSendNotification);
    main.quorvelStates.setProperty (Ids::BYPASS_DE_ESSER, 1.0, nullptr);
    EXPECT_EQ (f.sent(), juce::StringArray ("/quorvel/DeEsserBypassed f 1.0"));

    // Modules without a toggle are kept in the tree only.
    f.reportInt ("LimiterBypassed", 1);
    EXPECT_TRUE (f.sent().isEmpty());
    EXPECT_EQ (main.quorvelStates[Ids::BYPASS_LIMITER], juce::var (1));
}

// The address keeps its "/16" suffix in the field, and showing it raises no error, even though
// connecting to an address with a suffix is refused.
TEST (DeviceStateDispatch, StaticAddressFromTheGuiTreeReachesTheField)
{
    Fixture f;
    auto& main = f.create();
    main.guiComponents.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP, "10.1.2.3/16", nullptr);
    EXPECT_EQ (main.connectionPanel.quorvelIpLabel.getText(), "10.1.2.3/16");
    EXPECT_FALSE (main.connectionPanel.errorHandler.alertWindow->isVisible());
}

TEST (DeviceStateDispatch, AFirstMinimumIsShownEvenBeforeAnyMaximum)
{
    Fixture f;
    auto& main = f.create();
    f.linkSenderToPeer();
    auto& slider = main.liveFeaturesPanel.adaptiveGainSlider;

    // The slider starts at 0 to 0; a device reporting its minimum first must not be clamped to 0.
    f.reportFloat ("AdaptiveGainMin", 4.0f);
    EXPECT_EQ (slider.getMinValue(), 4.0);
    f.reportFloat ("AdaptiveGainMax", 10.0f);
    EXPECT_EQ (slider.getMinValue(), 4.0);
    EXPECT_EQ (slider.getMaxValue(), 10.0);
    EXPECT_EQ (slider.getTextFromValue (0.0), "4dB | 10dB");
    // There is no "AdaptiveGainMax f 4.0" in between: a first minimum must not push up, on the
    // device, a maximum that has not been reported yet.
    EXPECT_EQ (f.sent(), juce::StringArray ({ "/quorvel/AdaptiveGainMin f 4.0", "/quorvel/AdaptiveGainMax f 10.0" }));
}

// Text "0" and int 0 are different values to the tree, so its listeners do hear of the write. The
// mode has to be compared by meaning, or this would pass for a switch and replace the range.
TEST (DeviceStateDispatch, TheSameLevelModeWrittenAsTextKeepsTheAdaptiveRange)
{
    Fixture f;
    auto& main = f.create();
    f.linkSenderToPeer();
    auto& slider = main.liveFeaturesPanel.adaptiveGainSlider;

    f.reportInt ("LineLevelModeActive", 0);
    f.reportFloat ("AdaptiveGainMin", 3.0f);
    f.reportFloat ("AdaptiveGainMax", 12.0f);
    f.sent();

    // As a mic-level preset writes it: the same mode, as text. Its range stays.
    main.quorvelStates.setProperty (Ids::LINE_LEVEL_MODE_ACTIVE, "0", nullptr);
    EXPECT_EQ (slider.getMaxValue(), 12.0);
    EXPECT_TRUE (f.sent().isEmpty());

    // And the device's next report of the mode as a number changes nothing either.
    f.reportInt ("LineLevelModeActive", 0);
    EXPECT_EQ (slider.getMaxValue(), 12.0);
    EXPECT_TRUE (f.sent().isEmpty());
}

namespace
{
    // What a device reports in one level mode.
    struct DeviceReport
    {
        bool lineLevel;
        float rangeMin, rangeMax;
        int phantomPower, preAmp;
        float hardwareGain;
    };

    // The two ranges do not overlap, and a 6 or a -1 carried into the other mode falls outside its
    // scale, so a leftover shows. Phantom power and pre-amp are the same in both, so a difference
    // in their LEDs comes from the mode alone.
    const DeviceReport micLevelReport { false, 3.0f, 6.0f, 1, 2, 5.0f };
    const DeviceReport lineLevelReport { true, -1.0f, 1.0f, 1, 2, 0.0f };

    // The orders in which a device may report. With one value missing, the end
    // the range moves away from is not reported, so its old value, outside the
    // new scale, stays in the tree.
    enum class ReportOrder
    {
        rangeBeforeMode,
        modeBeforeRange,
        oneValueMissing
    };

    // Sends one full report, or one with a range end left out. The earlier report serves only to
    // tell which way the range moves, so it has no effect for the other two orders.
    void reportState (Fixture& f, const DeviceReport& r, const DeviceReport& before, ReportOrder order)
    {
        const auto movesDown = r.rangeMax < before.rangeMax;
        const auto missing = order == ReportOrder::oneValueMissing;

        auto range = [&]
        {
            if (! (missing && ! movesDown))
                f.reportFloat ("AdaptiveGainMin", r.rangeMin);

            if (! (missing && movesDown))
                f.reportFloat ("AdaptiveGainMax", r.rangeMax);

            f.reportInt ("PhantomPowerState", r.phantomPower);
            f.reportInt ("PreAmpState", r.preAmp);
            f.reportFloat ("HardwareGain", r.hardwareGain);
        };

        auto mode = [&] { f.reportInt ("LineLevelModeActive", r.lineLevel ? 1 : 0); };

        // Two orders share the else branch: with a value missing, the mode also comes first.
        if (order == ReportOrder::rangeBeforeMode)
        {
            range();
            mode();
        }
        else
        {
            mode();
            range();
        }
    }

    juce::String rangeText (juce::Slider& slider)
    {
        // Reads the label that the slider uses as its text box, and so what is really on screen.
        // Asking the slider to format its values again would hide a text that was not refreshed.
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();

        return "<no text box>";
    }

    // Every indicator that depends on the level mode, the range scale or the
    // link shows what the device state tree holds (clamped to the scale).
    void expectScreenShowsDeviceState (MainComponent& main)
    {
        const auto& states = main.quorvelStates;
        // A mode that was not reported reads as false, so the screen is then expected to look as
        // in mic level.
        const auto lineLevel = (bool) states[Ids::LINE_LEVEL_MODE_ACTIVE];
        auto& range = main.liveFeaturesPanel.adaptiveGainSlider;
        auto& display = main.liveFeaturesPanel.hardwareGainSlider;
        auto& staticPanel = main.staticFeaturesPanel;

        EXPECT_EQ (range.getMinimum(), lineLevel ? -3.0 : 0.0);
        EXPECT_EQ (range.getMaximum(), lineLevel ? 3.0 : 16.0);

        // The tree may hold a value outside the current scale, which a thumb cannot show. The
        // expected position is therefore the value limited to the scale: 6 in line level gives 3.
        auto shown = [&] (const juce::Identifier& id)
        {
            return juce::jlimit (range.getMinimum(), range.getMaximum(), (double) states[id]);
        };

        EXPECT_EQ (range.getMinValue(), shown (Ids::ADAPTIVE_GAIN_MIN));
        EXPECT_EQ (range.getMaxValue(), shown (Ids::ADAPTIVE_GAIN_MAX));
        EXPECT_EQ (rangeText (range), juce::String (shown (Ids::ADAPTIVE_GAIN_MIN)) + "dB | "
                                          + juce::String (shown (Ids::ADAPTIVE_GAIN_MAX)) + "dB");

        // The hardware gain display: on the same scale, inside the range, over the device's gain.
        const auto gain = juce::jlimit (range.getMinValue(), range.getMaxValue(), (double) states[Ids::HARDWARE_GAIN]);
        EXPECT_EQ (display.getMinimum(), range.getMinimum());
        EXPECT_EQ (display.getMaximum(), range.getMaximum());
        // The display covers a stretch around the gain, and its width is left open. It only has to
        // stay inside the range and include the gain: for mic level, 5 within 3 to 6.
        EXPECT_GE (display.getMinValue(), range.getMinValue());
        EXPECT_LE (display.getMaxValue(), range.getMaxValue());
        EXPECT_LE (display.getMinValue(), gain);
        EXPECT_GE (display.getMaxValue(), gain);

        // 48V and the gain LEDs: the device's values in mic level, the fixed look in line level.
        EXPECT_EQ (staticPanel.phantomPowerLed.isLit, ! lineLevel && (bool) states[Ids::PHANTOM_POWER_STATE]);
        EXPECT_FALSE (staticPanel.phantomPowerLed.showRing);
        EXPECT_EQ (staticPanel.phantomPowerButton.isEnabled(), ! lineLevel);

        for (size_t i = 0; i < staticPanel.preAmpLeds.size(); ++i)
        {
            const auto& led = staticPanel.preAmpLeds[i];
            // Compared with the tree and not with the last report, because a switch back to mic
            // level can put -1 there, and then no LED may be lit.
            EXPECT_EQ (led.isLit, lineLevel || (int) i == (int) states[Ids::PRE_AMP_STATE]) << "gain LED " << i;
            EXPECT_TRUE (led.isLit || ! led.showRing) << "gain LED " << i; // nothing staged by the user
        }

        EXPECT_EQ (main.footer.lineLevelModeActive, lineLevel);
    }

    // Opens the link as the Connect button does (receiving on a free port),
    // closing it first when it is open: a user's reconnect.
    void reconnect (Fixture& f)
    {
        auto& main = *f.main;
        auto& panel = main.connectionPanel;

        // The same handler connects and disconnects, so with an open receiver the first call only
        // closes the link and the call at the end opens it again.
        if (main.oscInterface().receiverPort != -1)
            main.handleConnectionButtonAndLabelOnClick();

        panel.quorvelIpLabel.setText ("127.0.0.1", juce::sendNotification);
        panel.quorvelPortLabel.setText (juce::String (f.peer.getPort()), juce::dontSendNotification);
        // Holds a free port while the fields are filled in, so that no other program is given it
        // in the meantime.
        TestHelpers::ReservedUdpPort computerPort;
        panel.computerPortLabel.setText (juce::String (computerPort.get()), juce::dontSendNotification);
        panel.computerIpComboBox.setText ("127.0.0.1", juce::dontSendNotification);
        // Has to come right before the connect: the receiver binds this same port and would find
        // it in use if the reservation still stood.
        computerPort.release();
        main.handleConnectionButtonAndLabelOnClick();
        // A failed ASSERT leaves only this helper and the calling test goes on, so the ports are
        // printed to explain the failures that follow.
        ASSERT_EQ (main.oscInterface().isConnected.load(), 1)
            << "sender port " << main.oscInterface().senderPort << ", receiver port " << main.oscInterface().receiverPort
            << " (wanted " << computerPort.get() << ")";
    }
} // namespace

// Plays each round trip in all three orders, with and without a reconnect, 12 runs in all. After
// each full report the screen has to agree with the tree, whichever value came last.
TEST (DeviceStateDispatch, TheScreenShowsTheDeviceStateWhateverTheOrderOfReports)
{
    struct RoundTrip
    {
        const char* name;
        const DeviceReport* steps[3];
    };

    // Both trips end in the mode they began with, so each direction is tested as a first switch
    // and as a return.
    const RoundTrip roundTrips[] = {
        { "mic, line, mic", { &micLevelReport, &lineLevelReport, &micLevelReport } },
        { "line, mic, line", { &lineLevelReport, &micLevelReport, &lineLevelReport } },
    };

    const std::pair<ReportOrder, const char*> orders[] = {
        { ReportOrder::rangeBeforeMode, "range before mode" },
        { ReportOrder::modeBeforeRange, "mode before range" },
        { ReportOrder::oneValueMissing, "one value missing" },
    };

    for (const auto& trip : roundTrips)
    {
        for (const auto reconnectEachTime : { false, true })
        {
            for (const auto& [order, orderName] : orders)
            {
                SCOPED_TRACE (juce::String (trip.name) + ", " + orderName
                              + (reconnectEachTime ? ", reconnected after each reboot" : ", reboots within the link"));
                // A new component for each run, so that no range or mode learnt in one order can
                // help the next one pass.
                Fixture f;
                auto& main = f.create();
                reconnect (f);

                // Connected: the device reports all it has.
                reportState (f, *trip.steps[0], *trip.steps[2], ReportOrder::rangeBeforeMode);
                expectScreenShowsDeviceState (main);

                for (int step = 1; step < 3; ++step)
                {
                    SCOPED_TRACE ("step " + juce::String (step));

                    // Reopening the link before the report imitates a reboot that the user
                    // answered with a reconnect. Without it the new mode arrives on a link that
                    // stayed open.
                    if (reconnectEachTime)
                        reconnect (f);

                    reportState (f, *trip.steps[step], *trip.steps[step - 1], order);
                    expectScreenShowsDeviceState (main);
                }
            }
        }
    }
}

// The first mode learnt after a connect is not a switch. Treated as one, it would replace the
// device's own range with that of the mode, for example -1 to 1 with -2 to 2.
TEST (DeviceStateDispatch, LearningTheModeAfterAConnectKeepsTheDevicesRange)
{
    for (const auto* report : { &micLevelReport, &lineLevelReport })
    {
        SCOPED_TRACE (report->lineLevel ? "line level" : "mic level");
        Fixture f;
        auto& main = f.create();
        reconnect (f);

        // As a device reports: its range first, the mode last.
        reportState (f, *report, *report, ReportOrder::rangeBeforeMode);
        expectScreenShowsDeviceState (main);
        EXPECT_EQ ((float) (double) main.quorvelStates[Ids::ADAPTIVE_GAIN_MIN], report->rangeMin);
        EXPECT_EQ ((float) (double) main.quorvelStates[Ids::ADAPTIVE_GAIN_MAX], report->rangeMax);

        // Nothing but the echo of the device's own values goes back.
        for (const auto& line : f.sent())
        {
            if (line.contains ("AdaptiveGain"))
            {
                // One decimal gives the wire form, such as "3.0". A range from the mode change or
                // a pushed thumb would differ from both accepted lines.
                EXPECT_TRUE (line == "/quorvel/AdaptiveGainMin f " + juce::String ((double) report->rangeMin, 1)
                             || line == "/quorvel/AdaptiveGainMax f " + juce::String ((double) report->rangeMax, 1))
                    << line;
            }
        }
    }
}

TEST (DeviceStateDispatch, APendingSwitchEndsWhenTheDeviceReportsTheTargetMode)
{
    for (const auto lineLevel : { false, true })
    {
        SCOPED_TRACE (lineLevel ? "from line level" : "from mic level");
        Fixture f;
        auto& main = f.create();
        f.linkSenderToPeer();
        auto& footer = main.footer;

        // The current mode has to be known first, because the pending text appears on the label of
        // the opposite mode.
        f.reportInt ("LineLevelModeActive", lineLevel ? 1 : 0);
        footer.shouldSwitchLineLevelMode (true);
        EXPECT_EQ ((lineLevel ? footer.micLevelLabel : footer.lineLevelLabel).getText(),
                   lineLevel ? "After reboot: MIC-level mode" : "After reboot: LINE-level mode");
        // Drops the switch request itself, so the last loop sees only what the new report caused.
        f.sent();

        // The reboot went unnoticed; the device simply reports the other mode.
        f.reportInt ("LineLevelModeActive", lineLevel ? 0 : 1);
        // Reaching the target mode settles the request, so the toggle, both texts and both colours
        // return to rest although no reboot was seen.
        EXPECT_FALSE (footer.levelModeToggle.getToggleState());
        EXPECT_EQ (footer.micLevelLabel.getText(), "Mic-level mode");
        EXPECT_EQ (footer.lineLevelLabel.getText(), "Line-level mode");

        for (auto* label : { &footer.micLevelLabel, &footer.lineLevelLabel })
            EXPECT_EQ (label->findColour (juce::Label::textColourId), footer.colours.secondaryText);

        // The switch has already happened, so a further request or withdrawal to the device would
        // be wrong here.
        for (const auto& line : f.sent())
            EXPECT_FALSE (line.contains ("SwitchLineLevelModeAfterRestart")) << line;
    }
}
