#pragma once

#include "DeviceState.h"
#include "SimOptions.h"
#include "TrafficGenerator.h"
#include "UdpSocket.h"

#include <lo/lo.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

// The network side of the simulated device: the device port, the optional
// control port, the standard-input commands and timing (answers, meters,
// reboots); the test traffic (flood, garbage, foreign sender) comes from its
// TrafficGenerator. One thread does all of it; only the standard-input reader
// runs on its own.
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

    double nowMs() const;
    bool open();
    void startStdinReader();

    void receiveFromDevicePort();
    void receiveFromControlPort();
    void takeStdinLines();
    void handleDeviceDatagram (const unsigned char* data, size_t size);

    std::string runCommand (const std::string& line);
    std::string startFlood (const std::string& kind, const std::string& amount);
    void floodStep();
    std::string sendGarbage (int count);
    std::string sendForeign (int count);
    std::string describeStatus() const;

    void learnComputer (const std::string& ipAddress);
    void applyEffects (const DeviceState::Effects& effects);
    void beginReboot (int milliseconds);

    TrafficGenerator::Route route() const;
    bool canSend() const;
    bool sendState (const std::string& name);
    void sendAllStates();
    bool sendMessage (const UdpSocket& from, const std::string& name, lo_message message, bool logIt);

    int computeTimeoutMs (double now) const;
    void runDueEvents (double now);

    // The link to the computer: latency and loss, both ways.
    bool loseOnLink();
    bool sendOnLink (const void* data, size_t size);
    void deliverDueDatagrams (double now);

    void note (const std::string& text) const;
    void logLine (const std::string& text) const;

    SimOptions options;
    DeviceState state;
    UdpSocket deviceSocket;
    UdpSocket controlSocket;
    TrafficGenerator traffic;

    std::string computerIp;
    bool silent = false;
    double rebootEndsAtMs = -1.0;
    double answerDueAtMs = -1.0;
    double nextMeterAtMs = -1.0;
    bool quitRequested = false;

    struct OutgoingDatagram
    {
        std::vector<unsigned char> bytes;
        std::string toIp;
        int toPort = 0;
    };

    std::multimap<double, std::vector<unsigned char>> incomingOnLink; // due time -> datagram
    std::multimap<double, OutgoingDatagram> outgoingOnLink;
    std::mt19937 linkRandom;
    std::uint64_t lostIncoming = 0;
    std::uint64_t lostOutgoing = 0;

    std::shared_ptr<StdinLines> stdinLines;
    const std::chrono::steady_clock::time_point startTime;
};
