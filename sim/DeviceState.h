#pragma once

#include "StateValue.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

// The simulated device's inside: every state it reports, the staged hardware
// settings, the level switch marked for the next reboot and the timed effects
// (calibration). No sockets here; the simulator feeds it messages and sends
// whatever it says to report.
class DeviceState
{
public:
    // The first argument of an incoming message, read the ways the device needs.
    struct Argument
    {
        char type = 0; // 0 when the message has no argument
        bool isNumber = false;
        double number = 0.0;
        bool isText = false;
        std::string text;

        // A number, or a text that is wholly one number ("2", " 1.5").
        bool asNumber (double& out) const;
    };

    // What handling something caused: states to report now, and lines for the console.
    struct Effects
    {
        std::vector<std::string> report;
        std::vector<std::string> notes;
    };

    DeviceState (std::string firmwareVersion, bool startInLineLevel);

    // Every state the device reports, in the order it reports them.
    static const std::vector<std::string>& stateNames();

    const StateValue* find (const std::string& name) const;

    // A message from the computer, by its name (the address after the prefix).
    Effects handleMessage (const std::string& name, const Argument& argument, double nowMs);

    // A state changed as if on the device itself (the "set" command).
    Effects setFromText (const std::string& name, const std::string& valueText);

    // Timed effects that are due; nextDueMs is negative when nothing is waiting.
    Effects advance (double nowMs);
    double nextDueMs() const { return calibrationEndsAtMs; }

    // Moves the meters (speech, clipping, hardware gain) to time t in seconds.
    void updateMeters (double seconds);
    void setMeters (std::int32_t speech, std::int32_t clipping, float hardwareGain);
    static const std::array<const char*, 3>& meterNames();

    void beginReboot();
    Effects finishReboot();
    bool isLevelSwitchMarked() const { return levelSwitchMarked; }

    static constexpr int numBands = 23;
    static constexpr double calibrationMs = 3000.0;

private:
    StateValue* findMutable (const std::string& name);
    void set (const std::string& name, StateValue value);
    void setGainsText();
    bool applyBandCode (std::int32_t code, Effects& effects);
    void setLevelModeDefaults (bool lineLevel);

    std::vector<std::pair<std::string, StateValue>> states;
    std::array<double, numBands> bandGains {};

    int stagedPreAmp = -1;  // -1: nothing staged
    int stagedPhantom = -1; // -1: nothing staged
    bool levelSwitchMarked = false;
    double calibrationEndsAtMs = -1.0;
};
