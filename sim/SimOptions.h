#pragma once

#include <string>
#include <vector>

// The simulator's command line.
struct SimOptions
{
    std::string listenAddress = "127.0.0.1";
    bool listenAddressGiven = false;
    int deviceCount = 0; // 0: one device on listenAddress, as without --devices
    std::string foreignAddress; // empty: the first address after the last device
    int devicePort = 9003;
    int computerPort = 9005;
    int controlPort = -1; // -1: no control port; 0: any free port
    std::string computerIp; // remembered computer address, empty until told
    bool allowRemoteComputer = false;
    int answerDelayMs = 20;
    int rebootMs = 3000;
    double meterRateHz = 5.0;
    bool readStdin = true;
    bool log = false;
    bool logTimes = false; // each log line starts with the milliseconds since the start
    double exitAfterSeconds = 0.0; // 0: run until stopped
    std::string firmwareVersion = "sim-1.0.0";
    bool startInLineLevel = false;
    int linkLatencyMs = 0;     // one way, both directions
    double lossPercent = 0.0;  // datagrams dropped at random, both directions
    unsigned int seed = 0;     // of the loss; 0: a different run each time
    std::vector<std::string> startupCommands;

    struct ParseResult
    {
        bool ok = false;
        bool helpRequested = false;
        std::string error;
    };

    ParseResult parse (const std::vector<std::string>& arguments);

    // The address of every device, in order: listenAddress alone without
    // --devices, else deviceCount addresses in a row from listenAddress when
    // it was given, from 127.0.0.2 when not.
    std::vector<std::string> deviceAddresses() const;

    // Where foreign traffic comes from: an address that is no device's.
    std::string foreignSenderAddress() const;

    static constexpr int maxDevices = 64;

    static std::string usage();
};
