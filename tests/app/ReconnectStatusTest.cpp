// While "Reconnect automatically" is ticked and the device is silent, the
// program asks for it by itself and the status says so; whether it is retrying
// is the program's own state, never read back from the status text. A second
// copy of the program is told why it cannot listen.

#include "SimulatedDeviceFixture.h"

#include <gtest/gtest.h>

namespace
{
    using namespace LinkStatusTexts;

    // The heartbeat's tick and check as its timers run them, against a peer that never answers.
    struct SilentDeviceFixture : MainComponentFixture
    {
        SilentDeviceFixture()
        {
            create();
            linkSenderToPeer();
            receivePort = TestHelpers::connectReceiverOnFreePort (main->oscInterface());
            sent();
        }

        void tick()
        {
            main->shownLink().heartbeatTick();
            main->shownLink().cancelAnswerWindow();
        }

        void check() { main->shownLink().heartbeatCheck(); }

        // The names the program sent since the last call.
        juce::String namesSent()
        {
            juce::StringArray names;

            for (const auto& line : sent())
                names.add (line.upToFirstOccurrenceOf (" ", false, false).fromLastOccurrenceOf ("/", false, false));

            return names.joinIntoString (",");
        }

        juce::String status() const { return main->connectionPanel.statusLabel.getText(); }
        juce::ToggleButton& box() { return main->connectionPanel.autoReconnectToggle; }

        int receivePort = 0;
    };
} // namespace

TEST (ReconnectStatus, TheStatusSaysWhatTheProgramDoesAndFollowsTheBox)
{
    SilentDeviceFixture f;
    auto& main = *f.main;
    const auto pink = main.colours.pink;

    // The device falls silent with the box off: the specified sentence, and no asking.
    f.tick();
    EXPECT_EQ (f.namesSent(), "StatesUpdateRequest");
    f.check();
    EXPECT_EQ (f.status(), unreachable);
    f.tick();
    EXPECT_EQ (f.namesSent(), "");

    // Ticked: at once "Reconnecting to quorvel...", and each tick asks.
    TestHelpers::clickAndWait (f.box());
    ASSERT_TRUE (f.box().getToggleState());
    EXPECT_EQ (f.status(), reconnecting);
    EXPECT_EQ (main.connectionPanel.statusLabel.findColour (juce::Label::textColourId), pink);
    EXPECT_EQ (main.connectionPanel.getConnectionStatusId(), 3);
    f.tick();
    EXPECT_EQ (f.namesSent(), "OscHostIpAddress,StatesUpdateRequest");

    // Unticked: the specified sentence returns and the asking stops.
    TestHelpers::clickAndWait (f.box());
    EXPECT_EQ (f.status(), unreachable);
    f.tick();
    EXPECT_EQ (f.namesSent(), "");

    // Unticked by other means than a click: the next tick puts the status right.
    TestHelpers::clickAndWait (f.box());
    EXPECT_EQ (f.status(), reconnecting);
    f.box().setToggleState (false, juce::dontSendNotification);
    f.tick();
    EXPECT_EQ (f.status(), unreachable);
    EXPECT_EQ (f.namesSent(), "");

    // The device answers a retry: the link is back, and the status with it.
    f.box().setToggleState (true, juce::dontSendNotification);
    f.tick();
    EXPECT_EQ (f.namesSent(), "OscHostIpAddress,StatesUpdateRequest");
    f.peer.sendInt (f.receivePort, "/quorvel/SpeechDetected", 0);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return main.oscInterface().messageReceived; }));
    f.check();
    EXPECT_EQ (f.status(), connected);
    EXPECT_EQ (main.oscInterface().isConnected.load(), 1);
}

TEST (ReconnectStatus, RetryingIsTheProgramsStateNotTheStatusText)
{
    // Silent and retrying, whatever the status label reads meanwhile.
    {
        SilentDeviceFixture f;
        f.box().setToggleState (true, juce::dontSendNotification);
        f.tick();
        f.check();
        ASSERT_EQ (f.status(), reconnecting);
        f.sent();

        f.main->connectionPanel.statusLabel.setText ("Something else", juce::dontSendNotification);
        f.tick();
        EXPECT_EQ (f.namesSent(), "OscHostIpAddress,StatesUpdateRequest");
    }

    // A label that reads "not reachable" while the device has not gone silent: nothing is retried.
    {
        SilentDeviceFixture f;
        f.box().setToggleState (true, juce::dontSendNotification);
        f.main->oscInterface().isConnected.exchange (0);
        f.main->connectionPanel.statusLabel.setText (unreachable, juce::dontSendNotification);
        f.tick();
        f.check();
        EXPECT_EQ (f.namesSent(), "");
        EXPECT_EQ (f.main->oscInterface().isConnected.load(), 0);
    }
}

TEST (ReconnectStatus, ANewComputerAddressWhileReconnectingClosesTheLink)
{
    SilentDeviceFixture f;
    f.box().setToggleState (true, juce::dontSendNotification);
    f.tick();
    f.check();
    ASSERT_EQ (f.status(), reconnecting);

    f.main->connectionPanel.computerIpComboBox.setText ("127.0.0.2", juce::sendNotification);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.status() == disconnected; }));
    EXPECT_EQ (f.main->oscInterface().receiverPort, -1);
}

TEST (SecondCopy, TheSecondCopyIsToldThatAnotherProgramHoldsTheComputerPort)
{
    SimulatedDeviceFixture first;
    ASSERT_TRUE (first.sim.isReady()) << first.sim.process.getOutput();
    first.clickConnect();
    ASSERT_TRUE (first.waitForStatus (connected));

    // A second copy on the same computer, pointed at the same device and port.
    MainComponentFixture second;
    auto& copy = second.create();
    auto& panel = copy.connectionPanel;
    panel.quorvelIpLabel.setText ("127.0.0.1", juce::sendNotification);
    panel.quorvelPortLabel.setText (juce::String (first.sim.getDevicePort()), juce::dontSendNotification);
    panel.computerPortLabel.setText (juce::String (first.computerPort), juce::dontSendNotification);
    panel.computerIpComboBox.setText ("127.0.0.1", juce::dontSendNotification);
    TestHelpers::runPostedMessages();
    TestHelpers::clickAndWait (panel.connectButton);

    const auto& window = *copy.errorHandler.alertWindow;
    ASSERT_TRUE (window.isVisible());
    EXPECT_EQ (window.messageLabel.getText(),
               "ERROR: \n \nCould not connect OSC receiver.\nThe computer port " + juce::String (first.computerPort)
                   + " is in use by another program, perhaps another copy of quorvelControl. "
                     "Only one program on this computer can talk to the quorvel.");
    EXPECT_EQ (panel.statusLabel.getText(), disconnected);

    // The first copy keeps its link.
    TestHelpers::pumpFor (DeviceLink::heartbeatPeriodMs + DeviceLink::answerWindowMs);
    EXPECT_EQ (first.status(), connected);
}
