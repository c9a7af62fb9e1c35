/*
 * Binds the devices' sockets and the optional control port, prints a ready line, then serves
 * everything from one loop until told to stop. A pass of the loop waits for a readable socket or
 * the next timed event, lets devices receive, runs commands from the control port and standard
 * input, fires due events and advances floods. Startup options, control port and standard input
 * all feed runCommand, which picks the target devices and joins their replies into one text. The
 * sockets must be open before the ready line, since it prints the ports they really got.
 */
#include "DeviceSimulator.h"

#include "CommandWords.h"
#include "SimMessages.h"
#include "StateValue.h"

#include <lo/lo.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace
{
    // Set from a signal handler and polled by the loop, hence the volatile sig_atomic_t. It
    // belongs to the process, not to one simulator, and nothing here clears it.
    volatile std::sig_atomic_t stopRequested = 0;

    // With several devices on one system-chosen port, the port the first was
    // given may be taken on another's address: then all try again.
    constexpr int sharedPortAttempts = 20;

    // "ok set X 1" from device @3 reads "ok @3 set X 1".
    std::string tagged (const std::string& reply, const std::string& tag)
    {
        // The tag goes after the first word so that isOk still recognises a tagged reply; a bare
        // "ok" becomes "ok @3".
        const auto space = reply.find (' ');

        if (space == std::string::npos)
            return reply + " " + tag;

        return reply.substr (0, space) + " " + tag + reply.substr (space);
    }

    bool isOk (const std::string& reply)
    {
        return reply.compare (0, 3, "ok ") == 0 || reply == "ok";
    }
} // namespace

// The console is built from the options member, not from opts, which has been moved from by then;
// this relies on options being declared before console. The callback given to the devices captures
// this, so they must not use it after the simulator is gone.
DeviceSimulator::DeviceSimulator (SimOptions opts)
    : options (std::move (opts))
    , console (options.log, options.logTimes)
    , stdinLines (std::make_shared<StdinLines>())
{
    const auto addresses = options.deviceAddresses();
    const auto count = static_cast<int> (addresses.size());

    for (int i = 0; i < count; ++i)
        devices.push_back (std::make_unique<SimulatedDevice> (options, i, count, addresses[static_cast<size_t> (i)], console,
                                                              [this] (std::string& error) { return foreignSocket (error); }));
}

DeviceSimulator::~DeviceSimulator() = default;

void DeviceSimulator::requestStop()
{
    stopRequested = 1;
}

bool DeviceSimulator::openDevices (int port, std::string& error)
{
    // With a fixed port, or a single device, there is no port to agree on: each device opens the
    // given port on its own address and the first failure is final.
    if (port != 0 || devices.size() == 1)
    {
        for (auto& device : devices)
            if (! device->open (port, error))
                return false;

        return true;
    }

    // One port for the whole room, as a room of real devices has.
    for (int attempt = 0; attempt < sharedPortAttempts; ++attempt)
    {
        // Port 0 lets the system choose. A failure here ends the search, while a failure of a
        // later device ends just this attempt.
        if (! devices.front()->open (0, error))
            return false;

        const auto shared = devices.front()->getSocket().getLocalPort();
        bool allBound = true;

        // Stops at the first device that cannot have the shared port, leaving its message in error
        // for the caller should this be the last attempt.
        for (size_t i = 1; i < devices.size() && allBound; ++i)
            allBound = devices[i]->open (shared, error);

        if (allBound)
            return true;
    }

    return false;
}

bool DeviceSimulator::open()
{
    std::string error;

    if (! openDevices (options.devicePort, error))
    {
        std::fprintf (stderr, "quorvelDeviceSim: device port: %s\n", error.c_str());
        return false;
    }

    // A negative port turns the control port off. It binds to loopback, so commands can come only
    // from this machine.
    if (options.controlPort >= 0 && ! controlSocket.bind ("127.0.0.1", options.controlPort, error))
    {
        std::fprintf (stderr, "quorvelDeviceSim: control port: %s\n", error.c_str());
        return false;
    }

    return true;
}

void DeviceSimulator::announce() const
{
    const auto& first = devices.front()->getSocket();
    const auto& last = devices.back()->getSocket();
    std::string room;

    if (devices.size() > 1)
    {
        for (const auto& device : devices)
            console.note (device->getTag(), "device " + device->getAddress() + ":" + std::to_string (device->getSocket().getLocalPort()));

        room = "devices=" + std::to_string (devices.size()) + " ";
    }

    // The device lines come before this one, so a script that waits for "ready" has already been
    // given the addresses.
    console.note ({}, "ready " + room + "device=" + first.getLocalAddress() + ":" + std::to_string (first.getLocalPort())
                          + (devices.size() > 1 ? " through=" + last.getLocalAddress() + ":" + std::to_string (last.getLocalPort())
                                                      + " foreign=" + options.foreignSenderAddress()
                                                : std::string())
                          + " computer-port=" + std::to_string (options.computerPort)
                          + " control=" + (controlSocket.isOpen() ? "127.0.0.1:" + std::to_string (controlSocket.getLocalPort()) : std::string ("off"))
                          + " meters=" + StateValue::formatNumber (options.meterRateHz) + "Hz"
                          + " answer-delay=" + std::to_string (options.answerDelayMs) + "ms"
                          + " latency=" + std::to_string (options.linkLatencyMs) + "ms"
                          + " loss=" + StateValue::formatNumber (options.lossPercent) + "%");
}

void DeviceSimulator::startStdinReader()
{
    // A detached reader: a blocked read on a terminal cannot be interrupted
    // portably, and the process ends it on exit. It only touches the shared queue.
    auto lines = stdinLines;

    // The thread holds its own shared pointer to the queue, so the queue outlives the simulator if
    // the thread is still blocked in getline.
    std::thread ([lines]
                 {
                     std::string line;

                     while (std::getline (std::cin, line))
                     {
                         // Locked for the push alone, never while waiting for input, or the main
                         // loop would stall in takeStdinLines.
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

    announce();

    for (auto& device : devices)
        device->start();

    // These run after the devices have started but before the first wait, so a startup "quit" ends
    // the run without a pass of the loop.
    for (const auto& command : options.startupCommands)
        console.note ({}, runCommand (command));

    if (options.readStdin)
        startStdinReader();

    // The devices' sockets come first, in the order of devices, and the control socket last. The
    // loop reads readable by the same positions, so the two orders must change together.
    std::vector<const UdpSocket*> sockets;

    for (const auto& device : devices)
        sockets.push_back (&device->getSocket());

    sockets.push_back (&controlSocket);
    std::vector<bool> readable;

    while (! quitRequested && stopRequested == 0)
    {
        auto now = console.nowMs();

        if (options.exitAfterSeconds > 0.0 && now >= options.exitAfterSeconds * 1000.0)
        {
            console.note ({}, "stopping after " + StateValue::formatNumber (options.exitAfterSeconds) + " s (--exit-after)");
            break;
        }

        UdpSocket::waitForAny (sockets, computeTimeoutMs (now), readable);

        for (size_t i = 0; i < devices.size(); ++i)
            if (readable[i])
                devices[i]->receive();

        if (readable.back())
            receiveFromControlPort();

        takeStdinLines();

        // Read again because the wait and the commands took time; with the older value, events
        // that fell due meanwhile would be left for the next pass.
        now = console.nowMs();

        for (auto& device : devices)
            device->runDueEvents (now);

        // One step per pass, so that a flooding device still lets sockets, commands and the other
        // devices have their turn.
        for (auto& device : devices)
            if (device->isFlooding())
                device->floodStep();
    }

    console.note ({}, "stopped");
    return 0;
}

// The wait is the time to the nearest event, capped by the limit below. A negative due time means
// nothing is scheduled, and an overdue event gives 0.
int DeviceSimulator::computeTimeoutMs (double now) const
{
    // Short enough to notice stdin lines and signals promptly.
    double wait = options.readStdin ? 10.0 : 100.0;

    for (const auto& device : devices)
    {
        if (device->isFlooding())
            return 0;

        const auto due = device->nextDueMs();

        if (due >= 0.0)
            wait = std::min (wait, std::max (0.0, due - now));
    }

    // Rounded up so the loop does not wake just before the event: 3.2 ms left waits 4, not 3.
    return static_cast<int> (std::ceil (wait));
}

// Binds the socket on first use and keeps it for later calls. After a failure it returns null with
// the reason in error, and the next call tries again.
const UdpSocket* DeviceSimulator::foreignSocket (std::string& error)
{
    if (! foreignSender.isOpen() && ! foreignSender.bind (options.foreignSenderAddress(), 0, error))
        return nullptr;

    return &foreignSender;
}

void DeviceSimulator::receiveFromControlPort()
{
    char buffer[2048];
    std::string from;
    int fromPort = 0;

    // Drains the socket, so several waiting commands are answered in one pass.
    for (;;)
    {
        const auto size = controlSocket.receive (buffer, sizeof (buffer) - 1, from, fromPort);

        if (size < 0)
            break;

        const auto length = static_cast<size_t> (size);
        std::string command;
        bool asOsc = false;

        // A leading slash marks an OSC message; other datagrams are plain command text.
        if (length > 0 && buffer[0] == '/')
        {
            // "/sim/command" with one string, from oscsend or any OSC library.
            std::vector<unsigned char> copy (buffer, buffer + length);
            int result = 0;
            auto message = lo_message_deserialise (copy.data(), length, &result);

            if (message != nullptr && std::strcmp (lo_get_path (copy.data(), size), "/sim/command") == 0)
            {
                const auto argument = SimMessages::firstArgument (message);
                command = argument.isText ? argument.text : std::string();
                asOsc = true;
            }

            if (message != nullptr)
                lo_message_free (message);

            // OSC that does not decode, or has another path, gets no reply.
            if (! asOsc)
                continue;
        }
        else
        {
            command.assign (buffer, length);
        }

        const auto reply = runCommand (CommandWords::trim (command));
        console.note ({}, reply);

        // The reply takes the form of the request: OSC for OSC, bare text without a terminator for
        // text.
        if (asOsc)
        {
            auto message = lo_message_new();
            lo_message_add_string (message, reply.c_str());
            size_t replySize = 0;
            auto* data = lo_message_serialise (message, "/sim/reply", nullptr, &replySize);

            if (data != nullptr)
                controlSocket.sendTo (from, fromPort, data, replySize);

            // Given no buffer, lo_message_serialise allocates one with malloc, so it is released
            // with free.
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

    // Taking the whole queue in one swap lets the commands run without the lock, so the reader can
    // go on adding lines.
    std::deque<std::string> lines;

    {
        std::lock_guard<std::mutex> guard (stdinLines->lock);
        lines.swap (stdinLines->lines);
    }

    for (const auto& line : lines)
    {
        const auto command = CommandWords::trim (line);

        if (! command.empty())
            console.note ({}, runCommand (command));
    }
}

std::string DeviceSimulator::runCommand (const std::string& text)
{
    const auto line = CommandWords::trim (text);

    // Which devices: "@N" (from 1), "@a.b.c.d", "@all", or all when not said.
    std::vector<SimulatedDevice*> targets;
    auto command = line;
    bool oneAimedAt = false;

    if (! line.empty() && line[0] == '@')
    {
        const auto end = line.find_first_of (" \t");
        // For "@3 set X 1", end is 2, so the target is "3" and the command "set X 1".
        const auto target = line.substr (1, end == std::string::npos ? std::string::npos : end - 1);
        command = end == std::string::npos ? std::string() : CommandWords::trim (line.substr (end));
        long number = 0;

        // Deliberately empty: no targets means all devices, filled in below, and oneAimedAt stays
        // false.
        if (target == "all")
        {
        }
        else if (CommandWords::readCount (target, 1, static_cast<long> (devices.size()), number))
        {
            targets.push_back (devices[static_cast<size_t> (number - 1)].get());
        }
        else if (UdpSocket::isValidIpv4 (target))
        {
            for (auto& device : devices)
                if (device->getAddress() == target)
                    targets.push_back (device.get());

            if (targets.empty())
                return "error no device on " + target;
        }
        else
        {
            return "error no device @" + target + ": "
                   + (devices.size() == 1 ? std::string ("the one device is @1")
                                          : "the devices are @1 to @" + std::to_string (devices.size()))
                   + ", or @ and its address, or @all";
        }

        oneAimedAt = ! targets.empty();
    }

    if (targets.empty())
        for (auto& device : devices)
            targets.push_back (device.get());

    // Two words are enough to tell help and a lone quit apart; the devices get the command whole.
    const auto words = CommandWords::split (command, 2);

    if (words.empty())
        return "error empty command (try help)";

    if (words[0] == "help")
    {
        std::printf ("%s", SimOptions::usage().c_str());
        std::fflush (stdout);
        return "ok help";
    }

    if (words[0] == "quit" && words.size() == 1)
    {
        // With a single device "@1 quit" is harmless and passes.
        if (oneAimedAt && devices.size() > 1)
            return "error quit stops every device: send it without a device";

        quitRequested = true;
        return "ok quit";
    }

    if (targets.size() == 1)
    {
        const auto reply = targets.front()->runCommand (command);
        return devices.size() > 1 ? tagged (reply, targets.front()->getTag()) : reply;
    }

    // A failing device does not stop the others. The first line sums up, such as "error 1 of 3
    // devices", followed by one tagged line per device.
    std::string lines;
    size_t failed = 0;

    for (auto* device : targets)
    {
        const auto reply = device->runCommand (command);

        if (! isOk (reply))
            ++failed;

        lines += "\n" + tagged (reply, device->getTag());
    }

    const auto all = std::to_string (targets.size()) + " devices";
    return (failed == 0 ? "ok " + all : "error " + std::to_string (failed) + " of " + all) + lines;
}
