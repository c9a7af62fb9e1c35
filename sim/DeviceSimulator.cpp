#include "DeviceSimulator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
    volatile std::sig_atomic_t stopRequested = 0;

    constexpr size_t maxDatagramBytes = 65536;
    constexpr int maxBurst = 1000000; // garbage and foreign counts

    std::vector<std::string> splitWords (const std::string& line, size_t maxWords)
    {
        // The last word takes the rest of the line, so "set Name some text" works.
        std::vector<std::string> words;
        size_t i = 0;

        while (i < line.size() && words.size() < maxWords)
        {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;

            if (i >= line.size())
                break;

            if (words.size() + 1 == maxWords)
            {
                auto rest = line.substr (i);

                while (! rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                    rest.pop_back();

                words.push_back (rest);
                break;
            }

            const auto end = line.find_first_of (" \t", i);
            words.push_back (line.substr (i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? line.size() : end;
        }

        return words;
    }

    bool readCount (const std::string& text, long low, long high, long& out)
    {
        if (text.empty())
            return false;

        char* end = nullptr;
        const auto value = std::strtol (text.c_str(), &end, 10);

        if (end == nullptr || *end != '\0' || value < low || value > high)
            return false;

        out = value;
        return true;
    }

    std::string trimLine (std::string line)
    {
        while (! line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();

        const auto start = line.find_first_not_of (" \t");
        return start == std::string::npos ? std::string() : line.substr (start);
    }

    std::string describeMessage (lo_message message)
    {
        const auto* types = lo_message_get_types (message);
        auto** argv = lo_message_get_argv (message);
        const auto argc = lo_message_get_argc (message);
        std::string text = types != nullptr ? types : "";

        for (int i = 0; i < argc; ++i)
        {
            const auto* arg = argv[i];
            text += ' ';

            switch (types[i])
            {
                case 'i': text += std::to_string (arg->i); break;
                case 'h': text += std::to_string (arg->h); break;
                case 'f': text += StateValue::formatNumber (static_cast<double> (arg->f)); break;
                case 'd': text += StateValue::formatNumber (arg->d); break;
                case 's':
                case 'S': text += StateValue::quote (&arg->s); break;
                case 'b': text += "<blob " + std::to_string (lo_blob_datasize (const_cast<lo_arg*> (arg))) + " bytes>"; break;
                default: text += std::string ("<") + types[i] + ">"; break;
            }
        }

        return text;
    }

    DeviceState::Argument firstArgument (lo_message message)
    {
        DeviceState::Argument argument;
        const auto* types = lo_message_get_types (message);

        if (lo_message_get_argc (message) < 1 || types == nullptr)
            return argument;

        const auto* arg = lo_message_get_argv (message)[0];
        argument.type = types[0];

        switch (types[0])
        {
            case 'i': argument.isNumber = true; argument.number = arg->i; break;
            case 'h': argument.isNumber = true; argument.number = static_cast<double> (arg->h); break;
            case 'f': argument.isNumber = true; argument.number = static_cast<double> (arg->f); break;
            case 'd': argument.isNumber = true; argument.number = arg->d; break;
            case 'T': argument.isNumber = true; argument.number = 1.0; break;
            case 'F': argument.isNumber = true; argument.number = 0.0; break;
            case 's':
            case 'S': argument.isText = true; argument.text = &arg->s; break;
            default: break;
        }

        return argument;
    }

    lo_message messageFor (const StateValue& value)
    {
        auto message = lo_message_new();

        switch (value.type)
        {
            case 'i': lo_message_add_int32 (message, value.intValue); break;
            case 'f': lo_message_add_float (message, value.floatValue); break;
            default: lo_message_add_string (message, value.text.c_str()); break;
        }

        return message;
    }
} // namespace

DeviceSimulator::DeviceSimulator (SimOptions opts)
    : options (std::move (opts))
    , state (options.firmwareVersion, options.startInLineLevel)
    , stdinLines (std::make_shared<StdinLines>())
    , startTime (std::chrono::steady_clock::now())
{
    linkRandom.seed (options.seed != 0 ? options.seed : std::random_device {}());
}

DeviceSimulator::~DeviceSimulator() = default;

void DeviceSimulator::requestStop()
{
    stopRequested = 1;
}

double DeviceSimulator::nowMs() const
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - startTime).count();
}

void DeviceSimulator::note (const std::string& text) const
{
    std::printf ("sim: %s\n", text.c_str());
    std::fflush (stdout);
}

void DeviceSimulator::logLine (const std::string& text) const
{
    if (! options.log)
        return;

    if (options.logTimes)
        std::printf ("%.3f ", nowMs());

    std::printf ("%s\n", text.c_str());
    std::fflush (stdout);
}

bool DeviceSimulator::open()
{
    std::string error;

    if (! deviceSocket.bind (options.listenAddress, options.devicePort, error))
    {
        std::fprintf (stderr, "quorvelDeviceSim: device port: %s\n", error.c_str());
        return false;
    }

    if (options.controlPort >= 0 && ! controlSocket.bind ("127.0.0.1", options.controlPort, error))
    {
        std::fprintf (stderr, "quorvelDeviceSim: control port: %s\n", error.c_str());
        return false;
    }

    return true;
}

void DeviceSimulator::startStdinReader()
{
    // A detached reader: a blocked read on a terminal cannot be interrupted
    // portably, and the process ends it on exit. It only touches the shared queue.
    auto lines = stdinLines;

    std::thread ([lines]
                 {
                     std::string line;

                     while (std::getline (std::cin, line))
                     {
                         std::lock_guard<std::mutex> guard (lines->lock);
                         lines->lines.push_back (line);
                     }

                     std::lock_guard<std::mutex> guard (lines->lock);
                     lines->closed = true;
                 })
        .detach();
}

int DeviceSimulator::run()
{
    if (! open())
        return 1;

    note ("ready device=" + deviceSocket.getLocalAddress() + ":" + std::to_string (deviceSocket.getLocalPort())
          + " computer-port=" + std::to_string (options.computerPort)
          + " control=" + (controlSocket.isOpen() ? "127.0.0.1:" + std::to_string (controlSocket.getLocalPort()) : std::string ("off"))
          + " meters=" + StateValue::formatNumber (options.meterRateHz) + "Hz"
          + " answer-delay=" + std::to_string (options.answerDelayMs) + "ms"
          + " latency=" + std::to_string (options.linkLatencyMs) + "ms"
          + " loss=" + StateValue::formatNumber (options.lossPercent) + "%");

    if (! options.computerIp.empty())
        learnComputer (options.computerIp);

    if (options.meterRateHz > 0.0)
        nextMeterAtMs = nowMs();

    for (const auto& command : options.startupCommands)
        note (runCommand (command));

    if (options.readStdin)
        startStdinReader();

    while (! quitRequested && stopRequested == 0)
    {
        auto now = nowMs();

        if (options.exitAfterSeconds > 0.0 && now >= options.exitAfterSeconds * 1000.0)
        {
            note ("stopping after " + StateValue::formatNumber (options.exitAfterSeconds) + " s (--exit-after)");
            break;
        }

        const std::array<const UdpSocket*, 2> sockets { &deviceSocket, &controlSocket };
        UdpSocket::waitForAny (sockets.data(), sockets.size(), computeTimeoutMs (now));

        receiveFromDevicePort();
        receiveFromControlPort();
        takeStdinLines();

        now = nowMs();
        runDueEvents (now);

        if (traffic.isFlooding())
            floodStep();
    }

    note ("stopped");
    return 0;
}

int DeviceSimulator::computeTimeoutMs (double now) const
{
    if (traffic.isFlooding())
        return 0;

    // Short enough to notice stdin lines and signals promptly.
    double wait = options.readStdin ? 10.0 : 100.0;

    const auto firstIncoming = incomingOnLink.empty() ? -1.0 : incomingOnLink.begin()->first;
    const auto firstOutgoing = outgoingOnLink.empty() ? -1.0 : outgoingOnLink.begin()->first;

    for (const auto due : { rebootEndsAtMs, answerDueAtMs, nextMeterAtMs, state.nextDueMs(), firstIncoming, firstOutgoing })
        if (due >= 0.0)
            wait = std::min (wait, std::max (0.0, due - now));

    return static_cast<int> (std::ceil (wait));
}

void DeviceSimulator::runDueEvents (double now)
{
    deliverDueDatagrams (now);

    if (rebootEndsAtMs >= 0.0 && now >= rebootEndsAtMs)
    {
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
            state.updateMeters (now / 1000.0);

            if (canSend())
                for (const auto* name : DeviceState::meterNames())
                    sendState (name);

            const auto period = 1000.0 / options.meterRateHz;
            nextMeterAtMs = std::max (nextMeterAtMs + period, now);
        }
        else
        {
            nextMeterAtMs = -1.0;
        }
    }
}

void DeviceSimulator::receiveFromDevicePort()
{
    static std::vector<unsigned char> buffer (maxDatagramBytes);
    std::string from;
    int fromPort = 0;

    // Bounded, so that a flood towards the device cannot starve the rest.
    for (int i = 0; i < 1024; ++i)
    {
        const auto size = deviceSocket.receive (buffer.data(), buffer.size(), from, fromPort);

        if (size < 0)
            break;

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
            incomingOnLink.emplace (nowMs() + options.linkLatencyMs, std::vector<unsigned char> (buffer.data(), buffer.data() + size));
            continue;
        }

        handleDeviceDatagram (buffer.data(), static_cast<size_t> (size));
    }
}

bool DeviceSimulator::loseOnLink()
{
    if (options.lossPercent <= 0.0)
        return false;

    return std::uniform_real_distribution<double> (0.0, 100.0) (linkRandom) < options.lossPercent;
}

bool DeviceSimulator::sendOnLink (const void* data, size_t size)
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
        outgoingOnLink.emplace (nowMs() + options.linkLatencyMs, OutgoingDatagram { { bytes, bytes + size }, computerIp, options.computerPort });
        return true;
    }

    return deviceSocket.sendTo (computerIp, options.computerPort, data, size);
}

void DeviceSimulator::deliverDueDatagrams (double now)
{
    // Reports leave with the state of the moment they were made; requests are
    // handled when they arrive, so an answer carries the state of that moment.
    while (! outgoingOnLink.empty() && outgoingOnLink.begin()->first <= now)
    {
        const auto& datagram = outgoingOnLink.begin()->second;
        deviceSocket.sendTo (datagram.toIp, datagram.toPort, datagram.bytes.data(), datagram.bytes.size());
        outgoingOnLink.erase (outgoingOnLink.begin());
    }

    while (! incomingOnLink.empty() && incomingOnLink.begin()->first <= now)
    {
        const auto datagram = std::move (incomingOnLink.begin()->second);
        incomingOnLink.erase (incomingOnLink.begin());

        if (silent || rebootEndsAtMs >= 0.0)
            logLine ("drop " + std::to_string (datagram.size()) + " bytes on arrival (silent)");
        else
            handleDeviceDatagram (datagram.data(), datagram.size());
    }
}

void DeviceSimulator::handleDeviceDatagram (const unsigned char* data, size_t size)
{
    if (size >= 8 && std::memcmp (data, "#bundle", 8) == 0)
    {
        logLine ("recv bundle of " + std::to_string (size) + " bytes (ignored: the device takes single messages)");
        return;
    }

    std::vector<unsigned char> copy (data, data + size);
    int result = 0;
    auto message = size > 0 ? lo_message_deserialise (copy.data(), size, &result) : nullptr;

    if (message == nullptr)
    {
        logLine ("recv " + std::to_string (size) + " bytes that are not an OSC message (ignored)");
        return;
    }

    const std::string address = lo_get_path (copy.data(), static_cast<long> (size));
    const auto arguments = describeMessage (message);
    logLine ("recv " + address + (arguments.empty() ? "" : " " + arguments));

    const std::string prefix = addressPrefix;

    if (address.compare (0, prefix.size(), prefix) != 0)
    {
        lo_message_free (message);
        return;
    }

    const auto name = address.substr (prefix.size());
    const auto argument = firstArgument (message);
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
            answerDueAtMs = nowMs() + options.answerDelayMs;
    }
    else
    {
        applyEffects (state.handleMessage (name, argument, nowMs()));
    }
}

void DeviceSimulator::learnComputer (const std::string& ipAddress)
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

    if (ipAddress != computerIp)
        note ("computer address " + ipAddress + ", sending to " + ipAddress + ":" + std::to_string (options.computerPort));

    computerIp = ipAddress;
}

void DeviceSimulator::applyEffects (const DeviceState::Effects& effects)
{
    for (const auto& line : effects.notes)
        note (line);

    for (const auto& name : effects.report)
        sendState (name);
}

TrafficGenerator::Route DeviceSimulator::route() const
{
    return { deviceSocket, computerIp, options.computerPort };
}

bool DeviceSimulator::canSend() const
{
    return ! silent && rebootEndsAtMs < 0.0 && ! computerIp.empty();
}

bool DeviceSimulator::sendState (const std::string& name)
{
    const auto* value = state.find (name);

    if (value == nullptr || ! canSend())
        return false;

    return sendMessage (deviceSocket, name, messageFor (*value), true);
}

void DeviceSimulator::sendAllStates()
{
    if (! canSend())
    {
        if (computerIp.empty() && ! silent && rebootEndsAtMs < 0.0)
            note ("state request not answered: no computer address yet (send OscHostIpAddress first)");

        return;
    }

    for (const auto& name : DeviceState::stateNames())
        sendState (name);
}

bool DeviceSimulator::sendMessage (const UdpSocket& from, const std::string& name, lo_message message, bool logIt)
{
    const auto address = std::string (addressPrefix) + name;
    size_t size = 0;
    auto* data = lo_message_serialise (message, address.c_str(), nullptr, &size);
    const auto sent = data != nullptr
                      && (&from == &deviceSocket ? sendOnLink (data, size)
                                                 : from.sendTo (computerIp, options.computerPort, data, size));

    if (logIt)
    {
        const auto arguments = describeMessage (message);
        logLine ("send " + address + (arguments.empty() ? "" : " " + arguments) + (sent ? "" : " (send failed)"));
    }

    std::free (data);
    lo_message_free (message);
    return sent;
}

void DeviceSimulator::receiveFromControlPort()
{
    char buffer[2048];
    std::string from;
    int fromPort = 0;

    for (;;)
    {
        const auto size = controlSocket.receive (buffer, sizeof (buffer) - 1, from, fromPort);

        if (size < 0)
            break;

        const auto length = static_cast<size_t> (size);
        std::string command;
        bool asOsc = false;

        if (length > 0 && buffer[0] == '/')
        {
            // "/sim/command" with one string, from oscsend or any OSC library.
            std::vector<unsigned char> copy (buffer, buffer + length);
            int result = 0;
            auto message = lo_message_deserialise (copy.data(), length, &result);

            if (message != nullptr && std::strcmp (lo_get_path (copy.data(), size), "/sim/command") == 0)
            {
                const auto argument = firstArgument (message);
                command = argument.isText ? argument.text : std::string();
                asOsc = true;
            }

            if (message != nullptr)
                lo_message_free (message);

            if (! asOsc)
                continue;
        }
        else
        {
            command.assign (buffer, length);
        }

        const auto reply = runCommand (trimLine (command));
        note (reply);

        if (asOsc)
        {
            auto message = lo_message_new();
            lo_message_add_string (message, reply.c_str());
            size_t replySize = 0;
            auto* data = lo_message_serialise (message, "/sim/reply", nullptr, &replySize);

            if (data != nullptr)
                controlSocket.sendTo (from, fromPort, data, replySize);

            std::free (data);
            lo_message_free (message);
        }
        else
        {
            controlSocket.sendTo (from, fromPort, reply.data(), reply.size());
        }
    }
}

void DeviceSimulator::takeStdinLines()
{
    if (! options.readStdin)
        return;

    std::deque<std::string> lines;

    {
        std::lock_guard<std::mutex> guard (stdinLines->lock);
        lines.swap (stdinLines->lines);
    }

    for (const auto& line : lines)
    {
        const auto command = trimLine (line);

        if (! command.empty())
            note (runCommand (command));
    }
}

std::string DeviceSimulator::runCommand (const std::string& line)
{
    const auto words = splitWords (line, 3);

    if (words.empty())
        return "error empty command (try help)";

    const auto& command = words[0];
    const auto argumentCount = words.size() - 1;
    long value = 0;

    if (command == "help")
    {
        std::printf ("%s", SimOptions::usage().c_str());
        std::fflush (stdout);
        return "ok help";
    }

    if (command == "silent" && argumentCount == 0)
    {
        silent = true;
        answerDueAtMs = -1.0;
        return "ok silent";
    }

    if (command == "resume" && argumentCount == 0)
    {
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

        if (effects.report.empty())
            return "error " + (effects.notes.empty() ? std::string ("nothing changed") : effects.notes.front());

        applyEffects (effects);
        const auto* now = state.find (words[1]);
        return "ok set " + words[1] + " " + (now != nullptr ? now->describe() : std::string());
    }

    if (command == "report" && argumentCount == 0)
    {
        if (! canSend())
            return "error cannot send now (silent, rebooting or no computer address)";

        sendAllStates();
        return "ok report";
    }

    if (command == "meters" && argumentCount == 1)
    {
        char* end = nullptr;
        const auto rate = std::strtod (words[1].c_str(), &end);

        if (end == words[1].c_str() || *end != '\0' || ! std::isfinite (rate) || rate < 0.0 || rate > 1000.0)
            return "error meters takes a rate from 0 to 1000 per second";

        options.meterRateHz = rate;
        nextMeterAtMs = rate > 0.0 ? nowMs() : -1.0;
        return "ok meters " + StateValue::formatNumber (rate);
    }

    if (command == "answer-delay" && argumentCount == 1)
    {
        if (! readCount (words[1], 0, 60000, value))
            return "error answer-delay takes milliseconds from 0 to 60000";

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
        for (const auto& name : DeviceState::stateNames())
            note ("state " + name + " " + state.find (name)->describe());

        return "ok status " + describeStatus();
    }

    if (command == "quit" && argumentCount == 0)
    {
        quitRequested = true;
        return "ok quit";
    }

    return "error unknown command or wrong arguments: " + StateValue::quote (line) + " (try help)";
}

std::string DeviceSimulator::describeStatus() const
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

void DeviceSimulator::beginReboot (int milliseconds)
{
    state.beginReboot();
    answerDueAtMs = -1.0;
    traffic.stopFlood();
    rebootEndsAtMs = nowMs() + milliseconds;
    note ("rebooting, silent for " + std::to_string (milliseconds) + " ms");
}

std::string DeviceSimulator::startFlood (const std::string& kind, const std::string& amount)
{
    if (! canSend())
        return "error cannot flood now (silent, rebooting or no computer address)";

    if (kind == "flood")
    {
        long count = 0;

        if (! readCount (amount, 1, 2000000000L, count))
            return "error flood takes a message count from 1 to 2000000000";

        traffic.startFlood (static_cast<std::uint64_t> (count), nowMs());
    }
    else
    {
        char* end = nullptr;
        const auto seconds = std::strtod (amount.c_str(), &end);

        if (end == amount.c_str() || *end != '\0' || ! std::isfinite (seconds) || seconds <= 0.0 || seconds > 3600.0)
            return "error flood-for takes seconds from 0 to 3600";

        traffic.startFloodUntil (nowMs() + seconds * 1000.0, nowMs());
    }

    return "ok " + kind + " " + amount;
}

void DeviceSimulator::floodStep()
{
    if (! canSend())
    {
        traffic.stopFlood();
        note ("flood stopped early: the device can no longer send");
        return;
    }

    std::string finished;
    const auto meters = traffic.floodStep (route(), [this] { return nowMs(); }, finished);

    if (meters.sent)
        state.setMeters (meters.speech, meters.clipping, meters.gain);

    if (! finished.empty())
        note (finished);
}

std::string DeviceSimulator::sendGarbage (int count)
{
    if (! canSend())
        return "error cannot send now (silent, rebooting or no computer address)";

    const auto sent = TrafficGenerator::sendGarbage (route(), count);
    logLine ("send " + std::to_string (sent) + " garbage datagrams");
    return "ok garbage " + std::to_string (sent);
}

std::string DeviceSimulator::sendForeign (int count)
{
    if (! canSend())
        return "error cannot send now (silent, rebooting or no computer address)";

    std::string error;
    const auto sent = traffic.sendForeign (route(), count, error);

    if (sent < 0)
        return "error foreign sender: " + error;

    logLine ("send " + std::to_string (sent) + " x /quorvel/DenoiserStrength f 0.99 from 127.0.0.2");
    return "ok foreign " + std::to_string (sent);
}
