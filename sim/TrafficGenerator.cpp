/*
 * Sends meter floods, malformed packets and well-formed messages from a foreign socket to the
 * computer. A flood keeps its progress in flood: a start method resets it, the caller runs
 * floodStep for as long as isFlooding holds, and the step that finds the limit reached clears
 * active and writes the summary. Failed sends count as progress too, so a socket that refuses data
 * cannot keep a counted flood alive. The garbage and foreign senders are static, touch no flood
 * state and finish within one call.
 */
#include "TrafficGenerator.h"

#include "DeviceSimulator.h"
#include "DeviceState.h"
#include "StateValue.h"

#include <lo/lo.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    constexpr int floodBatch = 256;

    // OSC arguments travel with the highest byte first. Shifting gives the same bytes on any host:
    // 3.0f has the bits 0x40400000 and goes out as 40 40 00 00.
    void writeBigEndian (unsigned char* to, std::uint32_t bits)
    {
        to[0] = static_cast<unsigned char> (bits >> 24);
        to[1] = static_cast<unsigned char> (bits >> 16);
        to[2] = static_cast<unsigned char> (bits >> 8);
        to[3] = static_cast<unsigned char> (bits);
    }
} // namespace

// The reset clears the counters and an earlier endMs. floodStep reads a target of 0 as a timed
// flood, so 0 messages with endMs at 0 ends on the first step, given a clock at or past 0.
void TrafficGenerator::startFlood (std::uint64_t messages, double nowMs)
{
    flood = {};
    flood.target = messages;
    flood.active = true;
    flood.startMs = nowMs;
}

// Leaves target at 0, which selects the clock test. Both times must come from the clock that
// floodStep is given.
void TrafficGenerator::startFloodUntil (double endMs, double nowMs)
{
    flood = {};
    flood.endMs = endMs;
    flood.active = true;
    flood.startMs = nowMs;
}

TrafficGenerator::Meters TrafficGenerator::floodStep (const Route& route, const std::function<double()>& nowMs, std::string& finished)
{
    // The three meters in turn, every message with a new value. The datagrams
    // are made by liblo once and only their last four bytes (the argument)
    // change, so the flood runs at the speed of the socket.
    struct Template
    {
        std::vector<unsigned char> bytes;
        char type;
    };

    static const std::array<Template, 3> templates = []
    {
        // The rotation below is modulo 3, so meterNames must supply exactly three names.
        std::array<Template, 3> made;
        const auto& names = DeviceState::meterNames();

        for (size_t i = 0; i < names.size(); ++i)
        {
            const auto type = std::strcmp (names[i], "HardwareGain") == 0 ? 'f' : 'i';
            auto message = lo_message_new();

            if (type == 'f')
                lo_message_add_float (message, 0.0f);
            else
                lo_message_add_int32 (message, 0);

            size_t size = 0;
            const auto address = std::string (DeviceSimulator::addressPrefix) + names[i];
            auto* data = static_cast<unsigned char*> (lo_message_serialise (message, address.c_str(), nullptr, &size));
            made[i] = { std::vector<unsigned char> (data, data + size), type };
            std::free (data);
            lo_message_free (message);
        }

        return made;
    }();

    std::array<std::vector<unsigned char>, 3> datagrams { templates[0].bytes, templates[1].bytes, templates[2].bytes };
    std::int32_t speech = 0;
    std::int32_t clipping = 0;
    float gain = 0.0f;

    for (int i = 0; i < floodBatch; ++i)
    {
        // Tested before each message, so a flood of exactly 256 sends them in one call and is
        // found finished in the next.
        if ((flood.target > 0 && flood.sent + flood.failed >= flood.target)
            || (flood.target == 0 && nowMs() >= flood.endMs))
        {
            flood.active = false;
            break;
        }

        // The running number picks meter and value: n = 7 is meter 1 in round 2, so a float would
        // be 3.02 and an integer 0. The float climbs from 3.00 to 8.99 over 600 rounds and starts
        // again; integers alternate between 0 and 1.
        const auto n = flood.sent + flood.failed;
        const auto which = static_cast<size_t> (n % 3);
        auto& datagram = datagrams[which];
        std::uint32_t bits = 0;

        if (templates[which].type == 'f')
        {
            gain = 3.0f + static_cast<float> ((n / 3) % 600) * 0.01f;
            std::memcpy (&bits, &gain, sizeof (bits));
        }
        else
        {
            auto& value = which == 0 ? speech : clipping;
            value = static_cast<std::int32_t> ((n / 3) % 2);
            bits = static_cast<std::uint32_t> (value);
        }

        // Both argument types are four bytes long and end the message, so one patch position
        // serves them.
        writeBigEndian (datagram.data() + datagram.size() - 4, bits);

        if (route.deviceSocket.sendTo (route.computerIp, route.computerPort, datagram.data(), datagram.size()))
            ++flood.sent;
        else
            ++flood.failed;
    }

    Meters meters;
    meters.sent = flood.sent + flood.failed >= 3;
    meters.speech = speech;
    meters.clipping = clipping;
    meters.gain = gain;

    if (! flood.active)
    {
        // The line shows time rounded to milliseconds, but the rate uses the unrounded time: 500
        // messages in 250 ms read 0.25 s and 2000 per second. Zero elapsed time gives a rate of 0.
        const auto seconds = (nowMs() - flood.startMs) / 1000.0;
        finished = "flood done: " + std::to_string (flood.sent) + " messages sent in " + StateValue::formatNumber (std::round (seconds * 1000.0) / 1000.0)
                   + " s (" + std::to_string (static_cast<long long> (seconds > 0.0 ? static_cast<double> (flood.sent) / seconds : 0.0)) + " per second), "
                   + std::to_string (flood.failed) + " failed";
    }

    return meters;
}

int TrafficGenerator::sendGarbage (const Route& route, int count)
{
    // Kinds of broken datagrams, in turn; none of them is a valid OSC packet.
    std::mt19937 random (12345);
    // The fixed seed and the restart at kind 0 make calls with the same count send the same
    // datagrams.
    int sent = 0;

    for (int i = 0; i < count; ++i)
    {
        std::vector<unsigned char> bytes;

        switch (i % 6)
        {
            case 0: // noise that does not start like an address
                // Length 1 to 64, never 0, because the first byte is overwritten below.
                bytes.resize (1 + random() % 64);
                for (auto& b : bytes)
                    b = static_cast<unsigned char> (random());
                bytes[0] = 'x';
                break;

            case 1: // an address without terminator, padding or type tags
            {
                const std::string text = "/quorvel/DenoiserStrength";
                bytes.assign (text.begin(), text.end());
                break;
            }

            case 2: // a float announced but the argument missing
            {
                const char raw[] = "/quorvel/HardwareGain\0\0\0,f\0\0";
                // The explicit length keeps the embedded zeros and drops the one that ends the
                // literal: 21 address characters, 3 zeros and 4 bytes of type tags make 28.
                bytes.assign (raw, raw + sizeof (raw) - 1);
                break;
            }

            case 3: // a string argument running off the end
            {
                const char raw[] = "/quorvel/QuorvelerVersion\0\0\0,s\0\0abcdefg";
                bytes.assign (raw, raw + sizeof (raw) - 1);
                break;
            }

            case 4: // a blob whose length points far past the datagram
            {
                const char raw[] = "/quorvel/X\0\0,b\0\0\x7f\xff\xff\xf0";
                // The blob claims 0x7ffffff0 bytes, while the whole datagram has 20.
                bytes.assign (raw, raw + sizeof (raw) - 1);
                break;
            }

            default: // a bundle cut off inside its time tag
            {
                const char raw[] = "#bundle\0\0\0\0";
                // Eleven bytes: the 8 of the bundle marker and 3 of the 8 that a time tag needs.
                bytes.assign (raw, raw + sizeof (raw) - 1);
                break;
            }
        }

        if (route.deviceSocket.sendTo (route.computerIp, route.computerPort, bytes.data(), bytes.size()))
            ++sent;
    }

    return sent;
}

// The messages are valid OSC and leave through foreignSocket; of the route just the destination is
// used. Their source address is therefore what tells them from the device's own.
int TrafficGenerator::sendForeign (const UdpSocket& foreignSocket, const Route& route, int count)
{
    const auto address = std::string (DeviceSimulator::addressPrefix) + "DenoiserStrength";
    int sent = 0;

    for (int i = 0; i < count; ++i)
    {
        auto message = lo_message_new();
        lo_message_add_float (message, 0.99f);
        size_t size = 0;
        auto* data = lo_message_serialise (message, address.c_str(), nullptr, &size);

        if (data != nullptr && foreignSocket.sendTo (route.computerIp, route.computerPort, data, size))
            ++sent;

        std::free (data);
        lo_message_free (message);
    }

    return sent;
}
