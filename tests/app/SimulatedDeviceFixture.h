#pragma once

#include "MainComponentFixture.h"
#include "state/DeviceSimulatorProcess.h"

// A main component pointed at the device simulator on loopback, on free ports.
// The computer port stays reserved until the first connect binds it.
struct SimulatedDeviceFixture : MainComponentFixture
{
    explicit SimulatedDeviceFixture (const juce::StringArray& simArguments)
        : computerPort (reservedComputerPort.get()),
          sim (computerPort, simArguments)
    {
        create();
        auto& panel = main->connectionPanel;
        panel.quorvelIpLabel.setText ("127.0.0.1", juce::sendNotification);
        panel.quorvelPortLabel.setText (juce::String (sim.getDevicePort()), juce::dontSendNotification);
        panel.computerPortLabel.setText (juce::String (computerPort), juce::dontSendNotification);
        panel.computerIpComboBox.setText ("127.0.0.1", juce::dontSendNotification);
    }

    // Right before a connect: the program's receiver binds the port instead.
    void releaseComputerPort() { reservedComputerPort.release(); }

    juce::String status() const { return main->connectionPanel.statusLabel.getText(); }

    TestHelpers::ReservedUdpPort reservedComputerPort;
    const int computerPort;
    DeviceSimulatorProcess sim;
};
