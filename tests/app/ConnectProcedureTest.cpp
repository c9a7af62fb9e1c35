#include "MainComponentFixture.h"
#include "state/DeviceSimulatorProcess.h"
#include "state/SimulatorStates.h"

#include <gtest/gtest.h>

namespace
{
    // A main component pointed at a simulated device on loopback, on free ports.
    // The computer port stays reserved until the first click binds it.
    struct ConnectFixture : MainComponentFixture
    {
        explicit ConnectFixture (const juce::StringArray& simArguments = { "--log" })
            : computerPort (reservedComputerPort.get()),
              sim (computerPort, simArguments)
        {
            create();
            auto& panel = main->connectionPanel;
            panel.quorvelIpLabel.setText ("127.0.0.1", juce::sendNotification);
            panel.quorvelPortLabel.setText (juce::String (sim.getDevicePort()), juce::dontSendNotification);
            panel.computerPortLabel.setText (juce::String (computerPort), juce::dontSendNotification);
            panel.computerIpComboBox.setText ("127.0.0.1", juce::dontSendNotification);
            TestHelpers::runPostedMessages();
        }

        void click()
        {
            reservedComputerPort.release();
            TestHelpers::clickAndWait (main->connectionPanel.connectButton);
        }

        juce::String status() const { return main->connectionPanel.statusLabel.getText(); }

        bool waitForStatus (const juce::String& text, int timeoutMilliseconds = 20000)
        {
            return TestHelpers::pumpUntil ([&] { return status() == text; }, timeoutMilliseconds);
        }

        int countLines (const juce::String& needle)
        {
            int count = 0;

            for (const auto& l : juce::StringArray::fromLines (sim.process.getOutput()))
                if (l.contains ("recv") && l.contains (needle))
                    ++count;

            return count;
        }

        juce::String shownError() const
        {
            auto& window = *main->errorHandler.alertWindow;
            return window.isVisible() ? window.messageLabel.getText().fromFirstOccurrenceOf ("ERROR: \n \n", false, false)
                                      : juce::String();
        }

        // Requests the device logged as received: one per heartbeat tick.
        int requests() { return countLines ("StatesUpdateRequest"); }

        TestHelpers::ReservedUdpPort reservedComputerPort;
        const int computerPort;
        DeviceSimulatorProcess sim;
    };

    const juce::String connecting = "Status: Connecting...";
    const juce::String connected = "Status: Connected";
    const juce::String disconnected = "Status: Disconnected";
    const juce::String unreachable = "Could not reach quorvel. Verify IP-address and reconnect.";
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
    EXPECT_EQ (main.oscInterface.isConnected.load(), 1);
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

    // Coming up withdraws any pending level switch, once.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return f.countLines ("SwitchLineLevelModeAfterRestart") == 1; }));

    // It stays connected: by the fourth request, three checks have passed, one of them
    // after the sign of life was cleared.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.requests() >= 4; }, 20000));
    EXPECT_EQ (f.status(), connected);
    EXPECT_EQ (f.countLines ("SwitchLineLevelModeAfterRestart"), 1);
}

TEST (ConnectProcedure, ASilentDeviceIsReportedUnreachableAndTheNextClickDisconnects)
{
    ConnectFixture f ({ "--log", "--command", "silent" });
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& main = *f.main;

    f.click();
    ASSERT_TRUE (f.waitForStatus (unreachable));
    EXPECT_EQ (main.oscInterface.isConnected.load(), 0);
    EXPECT_EQ (main.connectionPanel.connectButton.getButtonText(), "Disconnect");
    EXPECT_FALSE (main.connectionPanel.setStaticIpButton.isEnabled());
    EXPECT_TRUE (main.connectionRequiredLabel.isVisible());
    EXPECT_FALSE (main.errorHandler.alertWindow->isVisible()); // a status, not an error window

    f.click();
    EXPECT_EQ (f.status(), disconnected);
    EXPECT_EQ (main.connectionPanel.connectButton.getButtonText(), "Connect");
    EXPECT_EQ (main.oscInterface.senderPort, -1);
    EXPECT_EQ (main.oscInterface.receiverPort, -1);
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
    EXPECT_FALSE (main.isTimerRunning (MainComponent::heartbeatTimerId));
    EXPECT_TRUE (main.connectionRequiredLabel.isVisible());
    EXPECT_FALSE (main.oscInterface.messageReceived);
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
    EXPECT_NE (main.oscInterface.senderPort, -1);
    EXPECT_EQ (main.oscInterface.receiverPort, -1);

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
    EXPECT_EQ (main.oscInterface.senderPort, -1);
    panel.quorvelIpLabel.setText ("127.0.0.1", juce::sendNotification);

    // A device port that is not a number.
    const auto devicePort = panel.quorvelPortLabel.getText();
    panel.quorvelPortLabel.setText ("port", juce::dontSendNotification);
    f.click();
    EXPECT_EQ (f.shownError(), "OSC port number is invalid.");
    EXPECT_EQ (main.oscInterface.senderPort, -1);
    panel.quorvelPortLabel.setText (devicePort, juce::dontSendNotification);

    // A computer port in use by something else.
    juce::DatagramSocket squatter;
    ASSERT_TRUE (squatter.bindToPort (f.computerPort));
    f.click();
    EXPECT_EQ (f.shownError(), "Could not connect OSC receiver.");
    EXPECT_EQ (f.status(), disconnected);
    EXPECT_EQ (main.oscInterface.receiverPort, -1);
}

TEST (ConnectProcedure, ClosingTheWindowRightAfterATickDoesNotCrash)
{
    ConnectFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();

    f.click();
    // The tick starts the answer window; its check would run 400 ms later.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.main->isTimerRunning (MainComponent::answerWindowTimerId); }, 10000));
    f.main.reset();
    // Quiet for longer than the answer window: nothing may run for the gone component.
    TestHelpers::pumpFor (MainComponent::answerWindowMs + 200);
    SUCCEED();
}
