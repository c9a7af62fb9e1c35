#pragma once

#include "SimConsole.h"
#include "SimOptions.h"
#include "SimulatedDevice.h"
#include "UdpSocket.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The simulator: one device or a room of them (--devices), the optional
// control port, the standard-input commands, which it hands to the devices
// they are aimed at, and the socket that foreign traffic leaves from. One
// thread runs every device; only the standard-input reader runs on its own.
class DeviceSimulator
{
public:
    explicit DeviceSimulator (SimOptions options);
    ~DeviceSimulator();

    DeviceSimulator (const DeviceSimulator&) = delete;
    DeviceSimulator& operator= (const DeviceSimulator&) = delete;

    // Runs until "quit", a signal or --exit-after; returns the exit code.
    int run();

    // Safe to call from a signal handler.
    static void requestStop();

    static constexpr const char* addressPrefix = "/quorvel/";

private:
    struct StdinLines
    {
        std::mutex lock;
        std::deque<std::string> lines;
        bool closed = false;
    };

    bool open();
    bool openDevices (int port, std::string& error);
    void announce() const;
    void startStdinReader();

    void receiveFromControlPort();
    void takeStdinLines();

    // A command line, "@3 ..." / "@127.0.0.4 ..." / "@all ..." or for all.
    std::string runCommand (const std::string& line);
    const UdpSocket* foreignSocket (std::string& error);

    int computeTimeoutMs (double now) const;

    SimOptions options;
    SimConsole console;
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    UdpSocket controlSocket;
    UdpSocket foreignSender;
    bool quitRequested = false;

    std::shared_ptr<StdinLines> stdinLines;
};
