#pragma once

#include "state/RunningProcess.h"

#include <juce_core/juce_core.h>

#include <map>

// The device simulator (quorvelDeviceSim) as a child process of a test or a
// benchmark: one device on a free port on 127.0.0.1, or a room of devices on
// their own addresses (127.0.0.2, 127.0.0.3, ...), sending to the given
// computer port, driven through its control port. It is stopped when this
// object goes away, and it stops by itself after a few minutes should a run
// die without stopping it.
class DeviceSimulatorProcess
{
public:
    // Several devices in one simulator (--devices).
    struct Room
    {
        explicit Room (int deviceCount) : devices (deviceCount) {}

        int devices;
        int devicePort = 0;          // 0: one free port that every device shares
        juce::String firstAddress;   // empty: 127.0.0.2
        juce::StringArray extraArguments;
        int exitAfterSeconds = 300;  // longer for a long benchmark
    };

    explicit DeviceSimulatorProcess (int computerPort, const juce::StringArray& extraArguments = {});
    DeviceSimulatorProcess (int computerPort, const Room& room);

    // True once the simulator has bound its ports (every device's) and said so.
    bool isReady() const { return devicePort > 0 && controlPort > 0 && ! deviceAddresses.isEmpty(); }

    int getDevicePort() const { return devicePort; }
    int getControlPort() const { return controlPort; }

    // Every device's address, in order: device n (from 1) is at index n - 1.
    const juce::StringArray& getDeviceAddresses() const { return deviceAddresses; }
    int getDeviceCount() const { return deviceAddresses.size(); }

    // Where the simulator's "foreign" traffic comes from (no device's address).
    const juce::String& getForeignAddress() const { return foreignAddress; }

    // Sends one command to the control port and returns the reply
    // ("ok ..." or "error ..."), or an empty text when none came in time.
    // A command for several devices of a room is answered with a line for
    // all, then one line per device ("ok @3 ...").
    juce::String command (const juce::String& text, int timeoutMilliseconds = 3000);

    // The command for device n (from 1) alone: "@n text".
    juce::String commandTo (int device, const juce::String& text, int timeoutMilliseconds = 3000);

    // Each device's line of a reply, by device number, without the "@n":
    // "ok @3 get X 1" gives { 3, "ok get X 1" }.
    static std::map<int, juce::String> answersByDevice (const juce::String& reply);

    static juce::String getExecutablePath();

    RunningProcess process;

private:
    void start (const juce::StringArray& arguments, int expectedDevices);

    int devicePort = 0;
    int controlPort = 0;
    juce::StringArray deviceAddresses;
    juce::String foreignAddress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSimulatorProcess)
};
