#pragma once

#include "DeviceState.h"
#include "SimConsole.h"
#include "SimOptions.h"
#include "TrafficGenerator.h"
#include "UdpSocket.h"

#include <lo/lo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

// One simulated device: its socket on its own address (it listens and sends
// there, so the computer sees one sender per device), its state, its link to
// the computer (latency, loss, silence, reboot), its meters and its test
// traffic. The simulator's one event loop drives every device; none blocks.
class SimulatedDevice
{
public:
    // The socket foreign traffic leaves from, bound on first use; null with
    // error set when it cannot be bound.
    using ForeignSocket = std::function<const UdpSocket* (std::string& error)>;

    // index counts from 0 among count devices; a lone device (count 1) names
    // itself nowhere, in a room it is "@index+1" in every line.
    SimulatedDevice (const SimOptions& options, int index, int count, std::string address, const SimConsole& console, ForeignSocket foreignSocket);

    SimulatedDevice (const SimulatedDevice&) = delete;
    SimulatedDevice& operator= (const SimulatedDevice&) = delete;

    bool open (int port, std::string& error);
    const UdpSocket& getSocket() const { return socket; }
    const std::string& getAddress() const { return address; }
    const std::string& getTag() const { return tag; }

    // Takes up the computer address of --computer-ip and starts the meters.
    void start();

    // Takes the datagrams waiting on the device port.
    void receive();

    // The time of the next thing to do (negative: nothing waits); flooding
    // means "now, and again".
    double nextDueMs() const;
    bool isFlooding() const { return traffic.isFlooding(); }

    void runDueEvents (double now);
    void floodStep();

    // A device command ("quit" and "help" are the simulator's): "ok ..." or "error ...".
    std::string runCommand (const std::string& line);

private:
    void handleDatagram (const unsigned char* data, size_t size);

    std::string startFlood (const std::string& kind, const std::string& amount);
    std::string sendGarbage (int count);
    std::string sendForeign (int count);
    std::string describeStatus() const;

    void learnComputer (const std::string& ipAddress);
    void applyEffects (const DeviceState::Effects& effects);
    void beginReboot (int milliseconds);
    void restartMeters (double now);

    TrafficGenerator::Route route() const;
    bool canSend() const;
    bool sendState (const std::string& name);
    void sendAllStates();
    bool sendMessage (const std::string& name, lo_message message);

    // The link to the computer: latency and loss, both ways.
    bool loseOnLink();
    bool sendOnLink (const void* data, size_t size);
    void deliverDueDatagrams (double now);

    void note (const std::string& text) const { console.note (tag, text); }
    void logLine (const std::string& text) const { console.logLine (tag, text); }

    SimOptions options; // this device's own copy: commands change its link and meters
    const int index;
    const int count;
    const std::string address;
    const std::string tag;
    const SimConsole& console;
    const ForeignSocket foreignSocket;

    DeviceState state;
    UdpSocket socket;
    TrafficGenerator traffic;

    std::string computerIp;
    bool silent = false;
    double rebootEndsAtMs = -1.0;
    double answerDueAtMs = -1.0;
    double nextMeterAtMs = -1.0;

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
};
