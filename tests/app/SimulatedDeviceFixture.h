#pragma once

#include "MainComponentFixture.h"
#include "state/DeviceSimulatorProcess.h"

#include <gtest/gtest.h>

// A main component pointed at the device simulator on loopback, on free ports.
// The computer port stays reserved until the first connect binds it.
struct SimulatedDeviceFixture : MainComponentFixture
{
    explicit SimulatedDeviceFixture (const juce::StringArray& simArguments = { "--log" })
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

    // Right before a connect: the program's receiver binds the port instead.
    void releaseComputerPort() { reservedComputerPort.release(); }

    // The connect button, clicked as a user does.
    void clickConnect()
    {
        releaseComputerPort();
        TestHelpers::clickAndWait (main->connectionPanel.connectButton);
    }

    juce::String status() const { return main->connectionPanel.statusLabel.getText(); }

    bool waitForStatus (const juce::String& text, int timeoutMilliseconds = 20000)
    {
        return TestHelpers::pumpUntil ([&] { return status() == text; }, timeoutMilliseconds);
    }

    // The simulator's own word on whether a level switch is marked for its next
    // reboot: 1, 0, or -1 when it did not answer.
    int switchMarked()
    {
        const auto reply = sim.command ("status");

        if (reply.contains ("level-switch-marked=1"))
            return 1;

        return reply.contains ("level-switch-marked=0") ? 0 : -1;
    }

    // The footer's request as the user confirms it in the warning; whether it is pending after.
    bool requestLevelSwitch()
    {
        auto& footer = main->footer;
        footer.levelModeToggle.triggerClick();
        TestHelpers::runPostedMessages();

        if (! footer.levelModeAlertWindow->isVisible())
            return false;

        footer.levelModeAlertWindow->okButton.triggerClick();
        TestHelpers::runPostedMessages();
        return footer.levelModeToggle.getToggleState();
    }

    // Flipping the switch back; whether it is idle after.
    bool cancelLevelSwitch()
    {
        main->footer.levelModeToggle.triggerClick();
        TestHelpers::runPostedMessages();
        return ! main->footer.levelModeToggle.getToggleState();
    }

    TestHelpers::ReservedUdpPort reservedComputerPort;
    const int computerPort;
    DeviceSimulatorProcess sim;
};

namespace LinkStatusTexts
{
    const juce::String connected = "Status: Connected";
    const juce::String disconnected = "Status: Disconnected";
    const juce::String unreachable = "Could not reach quorvel. Verify IP-address and reconnect.";
    const juce::String reconnecting = "Reconnecting to quorvel...";
} // namespace LinkStatusTexts
