/*
 * Turns OSC datagrams, text commands and elapsed time into the traffic of one simulated device.
 * The calls open and start come first, then receive, runDueEvents and, during a flood, floodStep,
 * over and over. Nothing here sleeps: later work is kept as a due time in milliseconds, negative
 * when none is pending, and nextDueMs gives the earliest. A request goes from receive, by way of
 * the delay queue when there is latency, to handleDatagram and the device state, whose effects
 * leave through sendState, sendMessage and sendOnLink. Silence, a running reboot or a missing
 * computer address closes that way out in canSend.
 */
#include "SimulatedDevice.h"

#include "CommandWords.h"
#include "DeviceSimulator.h"
#include "SimMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    // A UDP length field holds at most 65535, so no datagram is cut off in a buffer of this size.
    constexpr size_t maxDatagramBytes = 65536;
    constexpr int maxBurst = 1000000; // garbage and foreign counts

    // Devices in a room talk at different moments and say different things:
    // their meter steps are spread over one period, and each hears its own talker.
    constexpr double talkerShiftSeconds = 0.7;
} // namespace

// The state is built from the member options, not from opts, so options must stay declared before
// state in the class.
SimulatedDevice::SimulatedDevice (const SimOptions& opts, int deviceIndex, int deviceCount, std::string deviceAddress,
                                  const SimConsole& simConsole, ForeignSocket foreign)
    : options (opts)
    , index (deviceIndex)
    , count (deviceCount)
    , address (std::move (deviceAddress))
    , tag (deviceCount > 1 ? "@" + std::to_string (deviceIndex + 1) : std::string())
    , console (simConsole)
    , foreignSocket (std::move (foreign))
    , state (options.firmwareVersion, options.startInLineLevel)
{
    // Adding the index gives each device its own loss pattern that still repeats from run to run:
    // seed 5 makes the third device (index 2) use 7.
    linkRandom.seed (options.seed != 0 ? options.seed + static_cast<unsigned int> (index) : std::random_device {}());
}

bool SimulatedDevice::open (int port, std::string& error)
{
    return socket.bind (address, port, error);
}

void SimulatedDevice::start()
{
    // The start address passes the same checks as one that arrives in a message, so a refused one
    // leaves the device without a computer.
    if (! options.computerIp.empty())
        learnComputer (options.computerIp);

    restartMeters (console.nowMs());
}

// Gives each device its own slot within the period. At 5 Hz with four devices the period is 200
// ms, so index 2 takes its first step 100 ms from now and index 0 at once.
void SimulatedDevice::restartMeters (double now)
{
    if (options.meterRateHz <= 0.0)
    {
        // Negative means no step is pending, and nextDueMs passes over it.
        nextMeterAtMs = -1.0;
        return;
    }

    nextMeterAtMs = now + (1000.0 / options.meterRateHz) * index / count;
}

double SimulatedDevice::nextDueMs() const
{
    if (traffic.isFlooding())
        return console.nowMs();

    double due = -1.0;
    // The queues are sorted by due time, so the first entry is the earliest one.
    const auto firstIncoming = incomingOnLink.empty() ? -1.0 : incomingOnLink.begin()->first;
    const auto firstOutgoing = outgoingOnLink.empty() ? -1.0 : outgoingOnLink.begin()->first;

    // Picks the smallest time that is not negative: from -1, 520 and 400 it takes 400, and -1
    // remains only when nothing is pending.
    for (const auto when : { rebootEndsAtMs, answerDueAtMs, nextMeterAtMs, state.nextDueMs(), firstIncoming, firstOutgoing })
        if (when >= 0.0 && (due < 0.0 || when < due))
            due = when;

    return due;
}

// The order matters. Datagrams are delivered before the reboot can end, so one that is due in the
// same pass as the end of the reboot is still dropped.
void SimulatedDevice::runDueEvents (double now)
{
    deliverDueDatagrams (now);

    if (rebootEndsAtMs >= 0.0 && now >= rebootEndsAtMs)
    {
        // Must be cleared before the effects are applied: canSend refuses while it is set, and the
        // reports made by finishReboot would be lost.
        rebootEndsAtMs = -1.0;
        applyEffects (state.finishReboot());
        note ("back after reboot" + (computerIp.empty() ? std::string() : ", still sending to " + computerIp + " (remembered)"));
    }

    applyEffects (state.advance (now));

    if (answerDueAtMs >= 0.0 && now >= answerDueAtMs)
    {
        answerDueAtMs = -1.0;
        sendAllStates();
    }

    if (nextMeterAtMs >= 0.0 && now >= nextMeterAtMs)
    {
        if (options.meterRateHz > 0.0)
        {
            // The state follows the meters even while the device cannot send; only the messages
            // are held back.
            state.updateMeters (now / 1000.0 + talkerShiftSeconds * index);

            if (canSend())
                for (const auto* name : DeviceState::meterNames())
                    sendState (name);

            const auto period = 1000.0 / options.meterRateHz;
            // Counting from the due time keeps the rate steady when the loop is a little late.
            // With a period of 200, a step due at 1000 and run at 1050 is followed by one at 1200.
            // Run at 1700, it is followed by one at 1700, so the missed steps are skipped rather
            // than sent in a burst.
            nextMeterAtMs = std::max (nextMeterAtMs + period, now);
        }
        else
        {
            nextMeterAtMs = -1.0;
        }
    }
}

void SimulatedDevice::receive()
{
    // Shared by all devices, which works because they run in one loop and each datagram is handled
    // or copied before the next is read.
    static std::vector<unsigned char> buffer (maxDatagramBytes);
    std::string from;
    int fromPort = 0;

    // Bounded, so that a flood towards one device cannot starve the rest.
    for (int i = 0; i < 1024; ++i)
    {
        const auto size = socket.receive (buffer.data(), buffer.size(), from, fromPort);

        if (size < 0)
            break;

        // Datagrams are read and thrown away during silence, so they do not pile up in the socket
        // and get handled after the device comes back.
        if (silent || rebootEndsAtMs >= 0.0)
        {
            logLine ("drop " + std::to_string (size) + " bytes from " + from + ":" + std::to_string (fromPort) + " (silent)");
            continue;
        }

        if (loseOnLink())
        {
            ++lostIncoming;
            logLine ("lost on the link: " + std::to_string (size) + " bytes from " + from + ":" + std::to_string (fromPort));
            continue;
        }

        if (options.linkLatencyMs > 0)
        {
            // Entries with the same due time keep their order of arrival. The due time is fixed
            // here, so after the latency is lowered a newer datagram can overtake an older one.
            incomingOnLink.emplace (console.nowMs() + options.linkLatencyMs, std::vector<unsigned char> (buffer.data(), buffer.data() + size));
            continue;
        }

        handleDatagram (buffer.data(), static_cast<size_t> (size));
    }
}

// Draws from 0 up to but not including 100, so a loss of 100 drops everything. Both directions
// draw from one generator, so a seed repeats a run only if the datagrams come in the same order.
bool SimulatedDevice::loseOnLink()
{
    if (options.lossPercent <= 0.0)
        return false;

    return std::uniform_real_distribution<double> (0.0, 100.0) (linkRandom) < options.lossPercent;
}

// True means the device has done its part, not that the datagram arrived. Callers check canSend
// first, as it is not checked here.
bool SimulatedDevice::sendOnLink (const void* data, size_t size)
{
    // A datagram lost on the way was still sent as far as the device knows.
    if (loseOnLink())
    {
        ++lostOutgoing;
        return true;
    }

    if (options.linkLatencyMs > 0)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        // The target is stored with the bytes, so a datagram already under way still goes to the
        // old computer when the address changes or is forgotten.
        outgoingOnLink.emplace (console.nowMs() + options.linkLatencyMs, OutgoingDatagram { { bytes, bytes + size }, computerIp, options.computerPort });
        return true;
    }

    return socket.sendTo (computerIp, options.computerPort, data, size);
}

void SimulatedDevice::deliverDueDatagrams (double now)
{
    // Reports leave with the state of the moment they were made; requests are
    // handled when they arrive, so an answer carries the state of that moment.
    while (! outgoingOnLink.empty() && outgoingOnLink.begin()->first <= now)
    {
        // There is no check for silence or reboot here: these datagrams left the device before it
        // fell silent.
        const auto& datagram = outgoingOnLink.begin()->second;
        socket.sendTo (datagram.toIp, datagram.toPort, datagram.bytes.data(), datagram.bytes.size());
        outgoingOnLink.erase (outgoingOnLink.begin());
    }

    while (! incomingOnLink.empty() && incomingOnLink.begin()->first <= now)
    {
        const auto datagram = std::move (incomingOnLink.begin()->second);
        incomingOnLink.erase (incomingOnLink.begin());

        // Checked again because the device may have fallen silent while the datagram was on the
        // link.
        if (silent || rebootEndsAtMs >= 0.0)
            logLine ("drop " + std::to_string (datagram.size()) + " bytes on arrival (silent)");
        else
            handleDatagram (datagram.data(), datagram.size());
    }
}

void SimulatedDevice::handleDatagram (const unsigned char* data, size_t size)
{
    // The eighth byte compared is the terminating zero, which is part of the OSC bundle marker.
    if (size >= 8 && std::memcmp (data, "#bundle", 8) == 0)
    {
        logLine ("recv bundle of " + std::to_string (size) + " bytes (ignored: the device takes single messages)");
        return;
    }

    // The liblo calls take a pointer to non-const data, so they get a copy instead of the receive
    // buffer.
    std::vector<unsigned char> copy (data, data + size);
    int result = 0;
    auto message = size > 0 ? lo_message_deserialise (copy.data(), size, &result) : nullptr;

    if (message == nullptr)
    {
        logLine ("recv " + std::to_string (size) + " bytes that are not an OSC message (ignored)");
        return;
    }

    // Only read once the message has parsed, since lo_get_path can return null for malformed data.
    const std::string path = lo_get_path (copy.data(), static_cast<long> (size));

    if (console.isLogging())
    {
        const auto arguments = SimMessages::describe (message);
        logLine ("recv " + path + (arguments.empty() ? "" : " " + arguments));
    }

    const std::string prefix = DeviceSimulator::addressPrefix;

    // Messages under another prefix are dropped without a reply. Every way out from here on has to
    // free the message.
    if (path.compare (0, prefix.size(), prefix) != 0)
    {
        lo_message_free (message);
        return;
    }

    const auto name = path.substr (prefix.size());
    const auto argument = SimMessages::firstArgument (message);
    lo_message_free (message);

    if (name == "OscHostIpAddress")
    {
        if (argument.isText)
            learnComputer (argument.text);
        else
            note ("ignored OscHostIpAddress without a string");
    }
    else if (name == "StatesUpdateRequest")
    {
        // Requests that arrive while an answer is waiting share that answer.
        if (answerDueAtMs < 0.0)
            answerDueAtMs = console.nowMs() + options.answerDelayMs;
    }
    else
    {
        // The other names are left to the state, and what it wants reported goes out at once,
        // without the answer delay.
        applyEffects (state.handleMessage (name, argument, console.nowMs()));
    }
}

// A malformed address leaves the current one in place, while a refused remote address clears it,
// so the device stops sending instead of carrying on to the old computer.
void SimulatedDevice::learnComputer (const std::string& ipAddress)
{
    if (! UdpSocket::isValidIpv4 (ipAddress))
    {
        note ("ignored computer address " + StateValue::quote (ipAddress) + ": not a dotted IPv4 address");
        return;
    }

    if (! UdpSocket::isLoopback (ipAddress) && ! options.allowRemoteComputer)
    {
        computerIp.clear();
        note ("refusing to send to " + ipAddress + ": not a loopback address (start with --allow-remote-computer to allow it); sending nothing until told a loopback address");
        return;
    }

    // Repeating the current address is silent, so a computer that announces itself again and again
    // does not fill the console.
    if (ipAddress != computerIp)
        note ("computer address " + ipAddress + ", sending to " + ipAddress + ":" + std::to_string (options.computerPort));

    computerIp = ipAddress;
}

// Reports made while the device cannot send are dropped by sendState, not kept for later.
void SimulatedDevice::applyEffects (const DeviceState::Effects& effects)
{
    for (const auto& line : effects.notes)
        note (line);

    for (const auto& name : effects.report)
        sendState (name);
}

// Hands over the socket itself, so generated traffic does not pass through sendOnLink and meets
// neither latency nor loss.
TrafficGenerator::Route SimulatedDevice::route() const
{
    return { socket, computerIp, options.computerPort };
}

bool SimulatedDevice::canSend() const
{
    return ! silent && rebootEndsAtMs < 0.0 && ! computerIp.empty();
}

bool SimulatedDevice::sendState (const std::string& name)
{
    const auto* value = state.find (name);

    if (value == nullptr || ! canSend())
        return false;

    // The message is built only after the checks, because sendMessage is what frees it.
    return sendMessage (name, SimMessages::messageFor (*value));
}

void SimulatedDevice::sendAllStates()
{
    if (! canSend())
    {
        // The note appears only when the missing address is the sole obstacle; a silent or
        // rebooting device says nothing.
        if (computerIp.empty() && ! silent && rebootEndsAtMs < 0.0)
            note ("state request not answered: no computer address yet (send OscHostIpAddress first)");

        return;
    }

    for (const auto& name : DeviceState::stateNames())
        sendState (name);
}

// Takes ownership of the message and frees it whether or not sending works. A datagram lost on the
// link is logged as sent, because sendOnLink returns true for it.
bool SimulatedDevice::sendMessage (const std::string& name, lo_message message)
{
    const auto path = std::string (DeviceSimulator::addressPrefix) + name;
    size_t size = 0;
    // With no target buffer given, liblo allocates one, which is released with free below.
    auto* data = lo_message_serialise (message, path.c_str(), nullptr, &size);
    const auto sent = data != nullptr && sendOnLink (data, size);

    if (console.isLogging())
    {
        const auto arguments = SimMessages::describe (message);
        logLine ("send " + path + (arguments.empty() ? "" : " " + arguments) + (sent ? "" : " (send failed)"));
    }

    std::free (data);
    lo_message_free (message);
    return sent;
}

// Each branch tests the word and its argument count together, so a known command with the wrong
// number of arguments ends at the last error.
std::string SimulatedDevice::runCommand (const std::string& line)
{
    using CommandWords::readCount;

    const auto words = CommandWords::split (line, 3);

    if (words.empty())
        return "error empty command (try help)";

    const auto& command = words[0];
    const auto argumentCount = words.size() - 1;
    long value = 0;

    if (command == "silent" && argumentCount == 0)
    {
        silent = true;
        // An answer still waiting is cancelled, and resume does not bring it back.
        answerDueAtMs = -1.0;
        return "ok silent";
    }

    if (command == "resume" && argumentCount == 0)
    {
        // Ends only the silence; a reboot in progress runs on to its own end.
        silent = false;
        return "ok resume";
    }

    if ((command == "reboot" || command == "reboot-forget") && argumentCount <= 1)
    {
        value = options.rebootMs;

        if (argumentCount == 1 && ! readCount (words[1], 0, 600000, value))
            return "error " + command + " takes milliseconds from 0 to 600000";

        beginReboot (static_cast<int> (value));

        // Some firmware keeps the computer address only in RAM: it then waits
        // for the next "OscHostIpAddress" before it sends anything again.
        if (command == "reboot-forget")
        {
            computerIp.clear();
            note ("the computer address is forgotten");
        }

        return "ok " + command + " " + std::to_string (value) + " ms";
    }

    if (command == "set" && argumentCount == 2)
    {
        const auto effects = state.setFromText (words[1], words[2]);

        // An empty report list means the value was not set. The first note then becomes the reply
        // and is not printed as well.
        if (effects.report.empty())
            return "error " + (effects.notes.empty() ? std::string ("nothing changed") : effects.notes.front());

        applyEffects (effects);
        // Looked up again so that the reply shows the value as stored, not as typed.
        const auto* now = state.find (words[1]);
        return "ok set " + words[1] + " " + (now != nullptr ? now->describe() : std::string());
    }

    if (command == "report" && argumentCount == 0)
    {
        if (! canSend())
            return "error cannot send now (silent, rebooting or no computer address)";

        // Sent right away, without the answer delay that a StatesUpdateRequest gets.
        sendAllStates();
        return "ok report";
    }

    if (command == "meters" && argumentCount == 1)
    {
        char* end = nullptr;
        const auto rate = std::strtod (words[1].c_str(), &end);

        // Refuses text with no number, trailing characters as in "5x", and "nan" or "inf", which
        // strtod accepts.
        if (end == words[1].c_str() || *end != '\0' || ! std::isfinite (rate) || rate < 0.0 || rate > 1000.0)
            return "error meters takes a rate from 0 to 1000 per second";

        options.meterRateHz = rate;
        // Needed so that the new rate applies at once and a rate of 0 cancels the pending step.
        restartMeters (console.nowMs());
        return "ok meters " + StateValue::formatNumber (rate);
    }

    if (command == "answer-delay" && argumentCount == 1)
    {
        if (! readCount (words[1], 0, 60000, value))
            return "error answer-delay takes milliseconds from 0 to 60000";

        // An answer already waiting keeps its due time.
        options.answerDelayMs = static_cast<int> (value);
        return "ok answer-delay " + std::to_string (value);
    }

    if (command == "latency" && argumentCount == 1)
    {
        if (! readCount (words[1], 0, 60000, value))
            return "error latency takes milliseconds from 0 to 60000";

        options.linkLatencyMs = static_cast<int> (value);
        return "ok latency " + std::to_string (value);
    }

    if (command == "loss" && argumentCount == 1)
    {
        char* end = nullptr;
        const auto percent = std::strtod (words[1].c_str(), &end);

        if (end == words[1].c_str() || *end != '\0' || ! std::isfinite (percent) || percent < 0.0 || percent > 100.0)
            return "error loss takes a percentage from 0 to 100";

        options.lossPercent = percent;
        return "ok loss " + StateValue::formatNumber (percent);
    }

    if (command == "get" && argumentCount == 1)
    {
        const auto* found = state.find (words[1]);
        return found != nullptr ? "ok get " + words[1] + " " + found->describe() : "error no state named " + words[1];
    }

    if ((command == "flood" || command == "flood-for") && argumentCount == 1)
        return startFlood (command, words[1]);

    if (command == "garbage" && argumentCount == 1)
    {
        if (! readCount (words[1], 1, maxBurst, value))
            return "error garbage takes a count from 1 to " + std::to_string (maxBurst);

        return sendGarbage (static_cast<int> (value));
    }

    if (command == "foreign" && argumentCount == 1)
    {
        if (! readCount (words[1], 1, maxBurst, value))
            return "error foreign takes a count from 1 to " + std::to_string (maxBurst);

        return sendForeign (static_cast<int> (value));
    }

    if (command == "status" && argumentCount == 0)
    {
        std::string lines;

        // The result of find is used unchecked, so every name in stateNames must exist in the
        // state.
        for (const auto& name : DeviceState::stateNames())
            lines += (lines.empty() ? "" : "\n") + ("state " + name + " " + state.find (name)->describe());

        // The states go to the console as several lines, which keeps the reply itself on one line.
        note (lines);
        return "ok status " + describeStatus();
    }

    return "error unknown command or wrong arguments: " + StateValue::quote (line) + " (try help)";
}

std::string SimulatedDevice::describeStatus() const
{
    return std::string ("silent=") + (silent ? "1" : "0")
         + " rebooting=" + (rebootEndsAtMs >= 0.0 ? "1" : "0")
         + " computer=" + (computerIp.empty() ? std::string ("none") : computerIp)
         + " level-switch-marked=" + (state.isLevelSwitchMarked() ? "1" : "0")
         + " line-level=" + std::to_string (state.find ("LineLevelModeActive")->intValue)
         + " latency=" + std::to_string (options.linkLatencyMs) + "ms"
         + " loss=" + StateValue::formatNumber (options.lossPercent) + "%"
         + " lost-in=" + std::to_string (lostIncoming)
         + " lost-out=" + std::to_string (lostOutgoing);
}

// Drops the pending answer and any flood. A second reboot during the first replaces its end time,
// and one of 0 ms ends at the next runDueEvents.
void SimulatedDevice::beginReboot (int milliseconds)
{
    state.beginReboot();
    answerDueAtMs = -1.0;
    traffic.stopFlood();
    rebootEndsAtMs = console.nowMs() + milliseconds;
    note ("rebooting, silent for " + std::to_string (milliseconds) + " ms");
}

std::string SimulatedDevice::startFlood (const std::string& kind, const std::string& amount)
{
    if (! canSend())
        return "error cannot flood now (silent, rebooting or no computer address)";

    if (kind == "flood")
    {
        long messages = 0;

        if (! CommandWords::readCount (amount, 1, 2000000000L, messages))
            return "error flood takes a message count from 1 to 2000000000";

        traffic.startFlood (static_cast<std::uint64_t> (messages), console.nowMs());
    }
    else
    {
        char* end = nullptr;
        const auto seconds = std::strtod (amount.c_str(), &end);

        if (end == amount.c_str() || *end != '\0' || ! std::isfinite (seconds) || seconds <= 0.0 || seconds > 3600.0)
            return "error flood-for takes seconds from 0 to 3600";

        // The end is a point in time: 2.5 seconds started at 10000 ms stops at 12500 ms.
        traffic.startFloodUntil (console.nowMs() + seconds * 1000.0, console.nowMs());
    }

    return "ok " + kind + " " + amount;
}

void SimulatedDevice::floodStep()
{
    // Checked at each step, because a command or a message can take away the ability to send in
    // the middle of a flood.
    if (! canSend())
    {
        traffic.stopFlood();
        note ("flood stopped early: the device can no longer send");
        return;
    }

    std::string finished;
    // The generator gets the clock rather than one time stamp, so it can read the current time
    // within a step.
    const auto meters = traffic.floodStep (route(), [this] { return console.nowMs(); }, finished);

    // Copies the flood's meter values into the state, so a later get or report matches what was
    // sent.
    if (meters.sent)
        state.setMeters (meters.speech, meters.clipping, meters.gain);

    if (! finished.empty())
        note (finished);
}

std::string SimulatedDevice::sendGarbage (int datagrams)
{
    if (! canSend())
        return "error cannot send now (silent, rebooting or no computer address)";

    const auto sent = TrafficGenerator::sendGarbage (route(), datagrams);
    logLine ("send " + std::to_string (sent) + " garbage datagrams");
    // The reply gives the number sent, which can differ from the number asked for.
    return "ok garbage " + std::to_string (sent);
}

std::string SimulatedDevice::sendForeign (int messages)
{
    if (! canSend())
        return "error cannot send now (silent, rebooting or no computer address)";

    std::string error;
    // Fetched only after canSend, so a refused command does not cause the foreign socket to be
    // bound.
    const auto* from = foreignSocket (error);

    if (from == nullptr)
        return "error foreign sender: " + error;

    const auto sent = TrafficGenerator::sendForeign (*from, route(), messages);
    logLine ("send " + std::to_string (sent) + " x /quorvel/DenoiserStrength f 0.99 from " + from->getLocalAddress());
    return "ok foreign " + std::to_string (sent);
}
