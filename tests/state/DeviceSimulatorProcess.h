#pragma once

#include "state/RunningProcess.h"

#include <juce_core/juce_core.h>

// The device simulator (quorvelDeviceSim) as a child process of a test: on
// free ports on 127.0.0.1, sending to the given computer port, driven through
// its control port. It is stopped when this object goes away, and it stops by
// itself after a few minutes should a test run die without stopping it.
class DeviceSimulatorProcess
{
public:
    explicit DeviceSimulatorProcess (int computerPort, const juce::StringArray& extraArguments = {});

    // True once the simulator has bound its ports and said so.
    bool isReady() const { return devicePort > 0 && controlPort > 0; }

    int getDevicePort() const { return devicePort; }
    int getControlPort() const { return controlPort; }

    // Sends one command to the control port and returns the reply
    // ("ok ..." or "error ..."), or an empty text when none came in time.
    juce::String command (const juce::String& text, int timeoutMilliseconds = 3000);

    static juce::String getExecutablePath();

    RunningProcess process;

private:
    int devicePort = 0;
    int controlPort = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSimulatorProcess)
};
