#include "SimulatedDeviceFixture.h"
#include "state/SimulatorStates.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    struct ConnectFixture : SimulatedDeviceFixture
    {
        explicit ConnectFixture (const juce::StringArray& simArguments = { "--log" })
            : SimulatedDeviceFixture (simArguments)
        {
            TestHelpers::runPostedMessages();
        }

        void click()
        {
            releaseComputerPort();
            TestHelpers::clickAndWait (main->connectionPanel.connectButton);
        }

        int countLines (const juce::String& needle)
        {
            int count = 0;

            for (const auto& l : juce::StringArray::fromLines (sim.process.getOutput()))
                if (l.contains ("recv") && l.contains (needle))
                    ++count;

            return count;
        }

        // The simulator's value of a state, from a fresh "status" (its log lines arrive a little later).
        juce::String simState (const juce::String& name)
        {
            const auto prefix = "sim: state " + name + " ";
            auto lines = [&] { return juce::StringArray::fromLines (sim.process.getOutput()); };
            auto count = [&] (const juce::StringArray& all)
            {
                int n = 0;

                for (const auto& l : all)
                    n += l.startsWith (prefix) ? 1 : 0;

                return n;
            };

            const auto before = count (lines());

            if (! sim.command ("status").startsWith ("ok") || ! TestHelpers::pumpUntil ([&] { return count (lines()) > before; }))
                return "<no answer>";

            juce::String value;

            for (const auto& l : lines())
                if (l.startsWith (prefix))
                    value = l.substring (prefix.length()).trim();

            return value;
        }

        juce::String shownError() const
        {
            auto& window = *main->errorHandler.alertWindow;
            return window.isVisible() ? window.messageLabel.getText().fromFirstOccurrenceOf ("ERROR: \n \n", false, false)
                                      : juce::String();
        }

        // What a connect that did not come up left: the status, any error
        // shown, the receiver's counts and the end of the simulator's log.
        juce::String whyNotConnected()
        {
            const auto counts = main->fleet.receiver.getStatistics();
            auto log = juce::StringArray::fromLines (sim.process.getOutput());
            log.removeRange (0, log.size() - 40);
            return "status \"" + status() + "\", error \"" + shownError() + "\", datagrams " + juce::String (counts.datagrams)
                   + ", foreign " + juce::String (counts.foreign) + ", delivered " + juce::String (counts.delivered)
                   + "\nsimulator:\n" + log.joinIntoString ("\n");
        }

        // Requests the device logged as received: one per heartbeat tick.
        int requests() { return countLines ("StatesUpdateRequest"); }
    };

    const juce::String connecting = "Status: Connecting...";
    const juce::String connected = "Status: Connected";
    const juce::String disconnected = "Status: Disconnected";
    const juce::String unreachable = "Could not reach quorvel. Verify IP-address and reconnect.";
    const juce::String reconnecting = "Reconnecting to quorvel...";
} // namespace

TEST (ConnectProcedure, AnAnsweringDeviceIsConnectedAtTheFirstCheck)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& main = *f.main;

    const auto clicked = juce::Time::getMillisecondCounter();
    f.click();
    EXPECT_EQ (f.status(), connecting);
    EXPECT_EQ (main.connectionPanel.connectButton.getButtonText(), "Disconnect");
    EXPECT_EQ (main.oscInterface().isConnected.load(), 1);
    EXPECT_FALSE (main.connectionPanel.setStaticIpButton.isEnabled());
    EXPECT_TRUE (main.connectionRequiredLabel.isVisible());

    ASSERT_TRUE (f.waitForStatus (connected));
    // The first check comes 1200 + 400 ms after the click.
    EXPECT_GE (juce::Time::getMillisecondCounter() - clicked, 1550u);
    EXPECT_EQ (main.connectionPanel.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xff7dfb4cu);
    EXPECT_TRUE (main.connectionPanel.setStaticIpButton.isEnabled());
    EXPECT_FALSE (main.connectionRequiredLabel.isVisible());
    EXPECT_FALSE (main.errorHandler.alertWindow->isVisible());

    // The device's states arrived, with the kinds a device sends. (A meter message
    // alone is enough for the status, so the whole answer is waited for.)
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return SimulatorStates::allIn (main.quorvelStates); }));
    EXPECT_EQ (main.footer.versionLabel.getText(), "qC v2.1.0 | quorvel sim-1.0.0");
    EXPECT_TRUE (main.quorvelStates[QuorvelStatePropertyIds::AUDIO_RECORDER_STATUS].isInt());
    EXPECT_TRUE (main.quorvelStates[QuorvelStatePropertyIds::DENOISER_STRENGTH].isDouble());

    // Coming up withdraws any pending level switch, once, and the device never
    // confirms it: the same withdrawal goes again with the next three ticks.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return f.countLines ("SwitchLineLevelModeAfterRestart") == 1; }));

    // It stays connected: by the fifth request, four checks have passed, one of them
    // after the sign of life was cleared.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.requests() >= 5; }, 20000));
    EXPECT_EQ (f.status(), connected);
    EXPECT_EQ (f.countLines ("SwitchLineLevelModeAfterRestart"), 4);
}

TEST (ConnectProcedure, ASilentDeviceIsReportedUnreachableAndTheNextClickDisconnects)
{
    ConnectFixture f ({ "--log", "--command", "silent" });
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& main = *f.main;

    f.click();
    ASSERT_TRUE (f.waitForStatus (unreachable));
    EXPECT_EQ (main.oscInterface().isConnected.load(), 0);
    EXPECT_EQ (main.connectionPanel.connectButton.getButtonText(), "Disconnect");
    EXPECT_FALSE (main.connectionPanel.setStaticIpButton.isEnabled());
    EXPECT_TRUE (main.connectionRequiredLabel.isVisible());
    EXPECT_FALSE (main.errorHandler.alertWindow->isVisible()); // a status, not an error window

    f.click();
    EXPECT_EQ (f.status(), disconnected);
    EXPECT_EQ (main.connectionPanel.connectButton.getButtonText(), "Connect");
    EXPECT_EQ (main.oscInterface().senderPort, -1);
    EXPECT_EQ (main.oscInterface().receiverPort, -1);
}

TEST (ConnectProcedure, ADeviceThatFallsSilentIsNoticedAndAReconnectBringsItBack)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& main = *f.main;

    f.click();
    ASSERT_TRUE (f.waitForStatus (connected));

    // The user's bypass choice while the link is down is replaced from the device on the way back.
    f.sim.command ("silent");
    // At most four checks (4.8 s) after the last message.
    ASSERT_TRUE (f.waitForStatus (unreachable));
    EXPECT_TRUE (main.connectionRequiredLabel.isVisible());
    EXPECT_FALSE (main.staticFeaturesPanel.applyButton.isEnabled());

    f.sim.command ("set DeEsserBypassed 1");
    f.sim.command ("resume");
    f.click();
    EXPECT_EQ (f.status(), disconnected);
    f.click();
    ASSERT_TRUE (f.waitForStatus (connected));

    // Every return to Connected sets the toggles from the device and withdraws the level switch again.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return main.effectBypassPanel.bypassToggles[4]->getToggleState(); }));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return f.countLines ("SwitchLineLevelModeAfterRestart") == 2; }));
}

TEST (ConnectProcedure, DisconnectForgetsOnlyTheDeviceVersion)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& main = *f.main;

    f.click();
    ASSERT_TRUE (f.waitForStatus (connected));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return SimulatorStates::allIn (main.quorvelStates); }));
    const auto numStates = main.quorvelStates.getNumProperties();
    const auto lowCut = main.quorvelStates[QuorvelStatePropertyIds::LOW_CUT_FREQUENCY];

    f.click();
    EXPECT_EQ (f.status(), disconnected);
    EXPECT_FALSE (main.quorvelStates.hasProperty (QuorvelStatePropertyIds::QUORVELER_VERSION));
    EXPECT_EQ (main.quorvelStates.getNumProperties(), numStates - 1);
    EXPECT_EQ (main.quorvelStates[QuorvelStatePropertyIds::LOW_CUT_FREQUENCY], lowCut);
    EXPECT_EQ (main.footer.versionLabel.getText(), "qC v2.1.0");
    EXPECT_FALSE (main.shownLink().isHeartbeatRunning());
    EXPECT_TRUE (main.connectionRequiredLabel.isVisible());
    EXPECT_FALSE (main.oscInterface().messageReceived);
    EXPECT_FALSE (main.staticFeaturesPanel.applyButton.isEnabled());
}

TEST (ConnectProcedure, EachConnectErrorInItsCase)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& main = *f.main;
    auto& panel = main.connectionPanel;

    // No computer address: the sender stays open, nothing else changes.
    panel.computerIpComboBox.setText ("", juce::dontSendNotification);
    f.click();
    EXPECT_EQ (f.shownError(), "At least one IP-Address is invalid. Make sure that both IP-Addresses contain a correct IP-Address pattern.");
    EXPECT_EQ (f.status(), disconnected);
    EXPECT_NE (main.oscInterface().senderPort, -1);
    EXPECT_EQ (main.oscInterface().receiverPort, -1);

    // With the address filled in, the next click connects.
    panel.computerIpComboBox.setText ("127.0.0.1", juce::dontSendNotification);
    f.click();
    EXPECT_EQ (f.status(), connecting);
    f.click();
    EXPECT_EQ (f.status(), disconnected);
    main.errorHandler.alertWindow->setVisible (false);

    // A device address with a suffix opens nothing.
    panel.quorvelIpLabel.setText ("127.0.0.1/24", juce::sendNotification);
    f.click();
    EXPECT_EQ (f.shownError(), "The IP-Address format is incorrect. \nPlease enter a valid IP-Address in the format xxx.xxx.xxx.xxx \n");
    EXPECT_EQ (main.oscInterface().senderPort, -1);
    panel.quorvelIpLabel.setText ("127.0.0.1", juce::sendNotification);

    // A device port that is not a number.
    const auto devicePort = panel.quorvelPortLabel.getText();
    panel.quorvelPortLabel.setText ("port", juce::dontSendNotification);
    f.click();
    EXPECT_EQ (f.shownError(), "OSC port number is invalid.");
    EXPECT_EQ (main.oscInterface().senderPort, -1);
    panel.quorvelPortLabel.setText (devicePort, juce::dontSendNotification);

    // A computer port in use by something else.
    juce::DatagramSocket squatter;
    ASSERT_TRUE (squatter.bindToPort (f.computerPort));
    f.click();
    EXPECT_EQ (f.shownError(), "Could not connect OSC receiver.\nThe computer port " + juce::String (f.computerPort)
                                   + " is in use by another program, perhaps another copy of quorvelControl. "
                                     "Only one program on this computer can talk to the quorvel.");
    EXPECT_EQ (f.status(), disconnected);
    EXPECT_EQ (main.oscInterface().receiverPort, -1);
}

TEST (ConnectProcedure, ClosingTheWindowRightAfterATickDoesNotCrash)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();

    f.click();
    // The tick starts the answer window; its check would run 400 ms later.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.main->shownLink().isAnswerWindowOpen(); }, 10000));
    f.main.reset();
    // Quiet for longer than the answer window: nothing may run for the gone component.
    TestHelpers::pumpFor (DeviceLink::answerWindowMs + 200);
    SUCCEED();
}

TEST (ConnectProcedure, ConnectingLeavesTheDevicesAdaptiveRangeAsItIs)
{
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        double min, max;
    };

    const Case cases[] = {
        { "mic level", { "--log" }, 3.0, 6.0 },
        { "line level", { "--log", "--line-level" }, -1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConnectFixture f (c.arguments);
        ASSERT_TRUE (f.sim.isReady());
        ASSERT_TRUE (f.sim.command ("set AdaptiveGainMin " + juce::String (c.min)).startsWith ("ok"));
        ASSERT_TRUE (f.sim.command ("set AdaptiveGainMax " + juce::String (c.max)).startsWith ("ok"));
        auto& range = f.main->liveFeaturesPanel.adaptiveGainSlider;

        f.click();
        ASSERT_TRUE (f.waitForStatus (connected)) << f.whyNotConnected();
        TestHelpers::pumpFor (1300); // one more round of reports

        EXPECT_EQ (f.simState ("AdaptiveGainMin"), juce::String (c.min));
        EXPECT_EQ (f.simState ("AdaptiveGainMax"), juce::String (c.max));
        EXPECT_EQ (range.getMinValue(), c.min);
        EXPECT_EQ (range.getMaxValue(), c.max);
        EXPECT_EQ (range.getTextFromValue (0.0), juce::String (c.min) + "dB | " + juce::String (c.max) + "dB");

        // What reaches the device is at most the echo of its own values.
        for (const auto& line : juce::StringArray::fromLines (f.sim.process.getOutput()))
        {
            if (line.contains ("recv /quorvel/AdaptiveGainMin"))
            {
                EXPECT_TRUE (line.endsWith (" f " + juce::String (c.min))) << line;
            }

            if (line.contains ("recv /quorvel/AdaptiveGainMax"))
            {
                EXPECT_TRUE (line.endsWith (" f " + juce::String (c.max))) << line;
            }
        }
    }
}

TEST (ConnectProcedure, MicLineMicRoundTripShowsThePhantomPowerTheDeviceHas)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady());
    ASSERT_TRUE (f.sim.command ("set PhantomPowerState 1").startsWith ("ok"));
    auto& main = *f.main;
    auto& staticPanel = main.staticFeaturesPanel;
    auto& led = staticPanel.phantomPowerLed;

    // The LED's centre as drawn: fully the LED colour when lit, faint when dark.
    auto ledCentre = [&]
    {
        const auto image = led.createComponentSnapshot (led.getLocalBounds());
        const auto side = juce::jmin (led.getWidth(), led.getHeight());
        return TestHelpers::argbAt (image, side / 2, led.getHeight() / 2);
    };

    auto ledLit = [&] { return ledCentre() == 0xff7cfc00u; };
    auto ledDark = [&] { return (ledCentre() >> 24) < 0x80u; };

    f.click();
    ASSERT_TRUE (f.waitForStatus (connected));
    ASSERT_TRUE (TestHelpers::pumpUntil (ledLit));

    // As a user switches: request, the device reboots, reconnect.
    auto marks = 0;

    auto switchLevelMode = [&] (bool toLineLevel)
    {
        main.footer.shouldSwitchLineLevelMode (true);
        ++marks;
        ASSERT_TRUE (TestHelpers::pumpUntil ([&]
        {
            int n = 0;

            for (const auto& line : juce::StringArray::fromLines (f.sim.process.getOutput()))
                n += line.startsWith ("sim: level mode switch marked") ? 1 : 0;

            return n == marks;
        }));
        f.click();
        ASSERT_EQ (f.status(), disconnected);
        ASSERT_TRUE (f.sim.command ("reboot 0").startsWith ("ok"));
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.sim.process.getOutput().contains (toLineLevel ? "rebooted into line-level mode"
                                                                                                         : "rebooted into mic-level mode"); }));
        f.click();
        ASSERT_TRUE (f.waitForStatus (connected));
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (bool) main.quorvelStates[QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE] == toLineLevel; }));
    };

    switchLevelMode (true);
    EXPECT_TRUE (TestHelpers::pumpUntil (ledDark));
    EXPECT_EQ (f.simState ("PhantomPowerState"), "1");

    switchLevelMode (false);
    EXPECT_TRUE (TestHelpers::pumpUntil (ledLit));
    EXPECT_FALSE (led.showRing);

    // Nothing is staged, so a heartbeat leaves "Apply New Settings" dark; 48V now stages "off".
    TestHelpers::pumpFor (1400);
    EXPECT_FALSE (staticPanel.applyButton.isEnabled());
    staticPanel.phantomPowerButton.triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return staticPanel.applyButton.isEnabled(); }));
    EXPECT_EQ ((int) main.guiComponents[GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE], 0);
    EXPECT_EQ (staticPanel.applyButton.findColour (juce::TextButton::buttonColourId), staticPanel.colours.green);
}

// Each way back on its own: together they would run longer than a unit test should.
TEST (AutoReconnect, ADeviceBackFromSilenceIsConnectedWithoutAClick)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady());
    auto& main = *f.main;
    main.connectionPanel.autoReconnectToggle.setToggleState (true, juce::dontSendNotification);

    f.click();
    ASSERT_TRUE (f.waitForStatus (connected));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.countLines ("SwitchLineLevelModeAfterRestart") == 1; }));

    f.sim.command ("silent");
    ASSERT_TRUE (f.waitForStatus (reconnecting, 7000));
    EXPECT_EQ (main.oscInterface().isConnected.load(), 0);
    EXPECT_TRUE (main.connectionRequiredLabel.isVisible());

    // While it is gone, the tree's bypass flag changes on the device; coming back takes it over.
    f.sim.command ("set DeEsserBypassed 1");
    const auto hostMessagesBefore = f.countLines ("OscHostIpAddress");
    f.sim.command ("resume");

    ASSERT_TRUE (f.waitForStatus (connected));
    EXPECT_EQ (main.connectionPanel.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xff7dfb4cu);
    EXPECT_EQ (main.oscInterface().isConnected.load(), 1);
    EXPECT_FALSE (main.connectionRequiredLabel.isVisible());
    EXPECT_TRUE (main.connectionPanel.setStaticIpButton.isEnabled());
    EXPECT_TRUE (main.effectBypassPanel.bypassToggles[4]->getToggleState());
    EXPECT_GT (f.countLines ("OscHostIpAddress"), hostMessagesBefore);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return f.countLines ("SwitchLineLevelModeAfterRestart") == 2; }));
    EXPECT_FALSE (main.errorHandler.alertWindow->isVisible());
    EXPECT_FALSE (main.shownDevice.errorHandler.alertWindow->isVisible());
}

TEST (AutoReconnect, ADeviceBackFromAForgetfulRebootIsConnectedWithoutAClickAndStays)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady());
    f.main->connectionPanel.autoReconnectToggle.setToggleState (true, juce::dontSendNotification);

    f.click();
    ASSERT_TRUE (f.waitForStatus (connected));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.countLines ("SwitchLineLevelModeAfterRestart") == 1; }));

    // The withdrawal goes again with the next three ticks.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.countLines ("SwitchLineLevelModeAfterRestart") == 4; }));

    // A reboot after which the device no longer knows where to answer: the address is sent again.
    const auto hostMessagesBefore = f.countLines ("OscHostIpAddress");
    f.sim.command ("reboot-forget 300");
    ASSERT_TRUE (f.waitForStatus (reconnecting, 7000));
    ASSERT_TRUE (f.waitForStatus (connected));
    EXPECT_GT (f.countLines ("OscHostIpAddress"), hostMessagesBefore);

    // Back, the withdrawal and its three repeats go once more.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return f.countLines ("SwitchLineLevelModeAfterRestart") == 8; }));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return f.main->oscInterface().levelSwitchRequest.getRepeatsLeft() == 0; }));

    // Once back, it stays: no further coming-back steps or withdrawals at the next tick and check.
    TestHelpers::pumpFor (DeviceLink::heartbeatPeriodMs + DeviceLink::answerWindowMs + 200);
    EXPECT_EQ (f.status(), connected);
    EXPECT_EQ (f.countLines ("SwitchLineLevelModeAfterRestart"), 8);
}

namespace
{
    struct StaysAwayCase
    {
        const char* name;
        bool boxOnAtConnect;
        std::function<void (ConnectFixture&)> whileUnreachable;
        juce::String expectedStatus;
    };

    void PrintTo (const StaysAwayCase& c, std::ostream* os) { *os << c.name; }

    class AutoReconnectOff : public ::testing::TestWithParam<StaysAwayCase>
    {
    };
} // namespace

TEST_P (AutoReconnectOff, NothingComesBackByItself)
{
    const auto& c = GetParam();
    ConnectFixture f ({ "--log", "--command", "silent" });
    ASSERT_TRUE (f.sim.isReady());
    f.main->connectionPanel.autoReconnectToggle.setToggleState (c.boxOnAtConnect, juce::dontSendNotification);

    f.click();
    ASSERT_TRUE (f.waitForStatus (c.boxOnAtConnect ? reconnecting : unreachable));
    c.whileUnreachable (f);
    f.sim.command ("resume");

    // A quiet period of three heartbeats after the device is back: nothing is asked, nothing changes.
    const auto requestsBefore = f.countLines ("StatesUpdateRequest");
    TestHelpers::pumpFor (3 * DeviceLink::heartbeatPeriodMs + DeviceLink::answerWindowMs);
    EXPECT_EQ (f.status(), c.expectedStatus);
    EXPECT_EQ (f.countLines ("StatesUpdateRequest"), requestsBefore);
    EXPECT_EQ (f.countLines ("SwitchLineLevelModeAfterRestart"), 0);
}

INSTANTIATE_TEST_SUITE_P (
    AutoReconnect, AutoReconnectOff,
    ::testing::Values (StaysAwayCase { "BoxOff", false, [] (ConnectFixture&) {}, unreachable },
                       StaysAwayCase { "BoxSwitchedOffWhileRetrying", true,
                                       [] (ConnectFixture& f) { f.main->connectionPanel.autoReconnectToggle.setToggleState (false, juce::dontSendNotification); },
                                       unreachable },
                       StaysAwayCase { "DisconnectWhileRetrying", true, [] (ConnectFixture& f) { f.click(); }, disconnected }),
    [] (const ::testing::TestParamInfo<StaysAwayCase>& caseInfo) { return std::string (caseInfo.param.name); });
