#pragma once

#include "UdpSocket.h"

#include <cstdint>
#include <functional>
#include <string>

// The test traffic the simulated device can aim at the computer beside its own
// messages: a flood of meter messages as fast as the socket takes them, broken
// datagrams, and messages from an address that is no device's (a foreign
// sender). It only sends; the simulator decides when and logs it.
class TrafficGenerator
{
public:
    // Where the traffic goes: from the device's socket to the computer.
    struct Route
    {
        const UdpSocket& deviceSocket;
        const std::string& computerIp;
        int computerPort;
    };

    // The meter values a flood batch sent last.
    struct Meters
    {
        bool sent = false;
        std::int32_t speech = 0;
        std::int32_t clipping = 0;
        float gain = 0.0f;
    };

    TrafficGenerator() = default;
    TrafficGenerator (const TrafficGenerator&) = delete;
    TrafficGenerator& operator= (const TrafficGenerator&) = delete;

    // A flood of a number of messages, or for a time (until endMs).
    void startFlood (std::uint64_t messages, double nowMs);
    void startFloodUntil (double endMs, double nowMs);
    bool isFlooding() const { return flood.active; }
    void stopFlood() { flood.active = false; }

    // Sends the next batch of the flood and returns the meters it sent last.
    // Once the flood is over, finished holds the line that sums it up.
    Meters floodStep (const Route& route, const std::function<double()>& nowMs, std::string& finished);

    // Broken datagrams of six kinds in turn, none a valid OSC packet; returns
    // how many were sent.
    static int sendGarbage (const Route& route, int count);

    // "DenoiserStrength" 0.99 from a socket on an address that is no
    // device's. Returns how many were sent.
    static int sendForeign (const UdpSocket& foreignSocket, const Route& route, int count);

private:
    struct Flood
    {
        bool active = false;
        std::uint64_t target = 0; // 0: until endMs
        double endMs = 0.0;
        double startMs = 0.0;
        std::uint64_t sent = 0;
        std::uint64_t failed = 0;
    };

    Flood flood;
};
