/*
 * Turns command-line words into checked option members and works out the addresses the simulator
 * uses. parse reads the words in order and stops at the first error, then checks the options that
 * depend on each other, once all of them are known. deviceAddresses and foreignSenderAddress
 * derive their answers from the stored members at each call, so their results can be relied on
 * only after parse has succeeded.
 */
#include "SimOptions.h"

#include "UdpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
    // The whole text must be one decimal number from low to high, both included; "20ms" fails at
    // the m. On failure out keeps its old value, so a rejected number leaves the member as it was.
    bool readInt (const std::string& text, long low, long high, int& out)
    {
        if (text.empty())
            return false;

        // strtol sets errno on overflow but doesn't clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        char* end = nullptr;
        const auto value = std::strtol (text.c_str(), &end, 10);

        // The range is checked while the value is still a long; after the cast to int, a too large
        // number could have wrapped into the range.
        if (errno != 0 || end == nullptr || *end != '\0' || value < low || value > high)
            return false;

        out = static_cast<int> (value);
        return true;
    }

    bool readDouble (const std::string& text, double low, double high, double& out)
    {
        if (text.empty())
            return false;

        errno = 0;
        char* end = nullptr;
        const auto value = std::strtod (text.c_str(), &end);

        // strtod accepts "nan" and "inf". NaN compares false with both bounds and would pass them,
        // so isfinite has to catch it.
        if (errno != 0 || end == nullptr || *end != '\0' || ! std::isfinite (value) || value < low || value > high)
            return false;

        out = value;
        return true;
    }
} // namespace

SimOptions::ParseResult SimOptions::parse (const std::vector<std::string>& arguments)
{
    ParseResult result;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];

        // Takes the next word whatever it looks like: "--command --log" makes "--log" the command.
        // The reference named option was bound before the index moves, so messages written
        // afterwards still name the option and not its value.
        const auto needsValue = [&] (std::string& value)
        {
            if (i + 1 >= arguments.size())
            {
                result.error = option + " needs a value";
                return false;
            }

            value = arguments[++i];
            return true;
        };

        const auto intOption = [&] (long low, long high, int& out)
        {
            std::string value;

            if (! needsValue (value))
                return false;

            if (! readInt (value, low, high, out))
            {
                result.error = option + " takes a whole number from " + std::to_string (low) + " to " + std::to_string (high) + ", not '" + value + "'";
                return false;
            }

            return true;
        };

        const auto doubleOption = [&] (double low, double high, double& out)
        {
            std::string value;

            if (! needsValue (value))
                return false;

            if (! readDouble (value, low, high, out))
            {
                // The bounds are cast to long so that they print as "0 to 1000" and not "0.000000
                // to 1000.000000". This is exact only while callers pass whole bounds.
                result.error = option + " takes a number from " + std::to_string (static_cast<long> (low)) + " to " + std::to_string (static_cast<long> (high)) + ", not '" + value + "'";
                return false;
            }

            return true;
        };

        bool ok = true;

        if (option == "-h" || option == "--help")
        {
            // Help ends the parsing at once: later words are not looked at and the checks after
            // the loop are skipped, but an error in an earlier word has already returned.
            result.helpRequested = true;
            result.ok = true;
            return result;
        }
        else if (option == "--device-port")
            ok = intOption (0, 65535, devicePort);
        else if (option == "--computer-port")
            ok = intOption (1, 65535, computerPort);
        else if (option == "--control-port")
            ok = intOption (0, 65535, controlPort);
        else if (option == "--answer-delay-ms")
            ok = intOption (0, 60000, answerDelayMs);
        else if (option == "--reboot-ms")
            ok = intOption (0, 600000, rebootMs);
        else if (option == "--meter-rate")
            ok = doubleOption (0.0, 1000.0, meterRateHz);
        else if (option == "--exit-after")
            ok = doubleOption (0.0, 86400.0, exitAfterSeconds);
        else if (option == "--link-latency-ms")
            ok = intOption (0, 60000, linkLatencyMs);
        else if (option == "--loss-percent")
            ok = doubleOption (0.0, 100.0, lossPercent);
        else if (option == "--seed")
        {
            // intOption writes an int, so the value goes through one before it becomes unsigned;
            // the upper bound is the largest 32-bit int.
            int value = 0;
            ok = intOption (1, 2147483647L, value);

            if (ok)
                seed = static_cast<unsigned int> (value);
        }
        else if (option == "--devices")
            ok = intOption (1, maxDevices, deviceCount);
        else if (option == "--foreign-address")
        {
            // Only the form is checked here. Whether the address belongs to a device depends on
            // --devices and --listen-address, which may come later.
            ok = needsValue (foreignAddress);

            if (ok && ! UdpSocket::isValidIpv4 (foreignAddress))
            {
                result.error = "--foreign-address takes a dotted IPv4 address of this machine, not '" + foreignAddress + "'";
                ok = false;
            }
        }
        else if (option == "--listen-address")
        {
            ok = needsValue (listenAddress);
            // Remembers that the address was chosen, even if it equals the default: with --devices
            // a chosen address starts the row, otherwise the row starts at 127.0.0.2.
            listenAddressGiven = true;

            if (ok && ! UdpSocket::isValidIpv4 (listenAddress))
            {
                result.error = "--listen-address takes a dotted IPv4 address of this machine, not '" + listenAddress + "'";
                ok = false;
            }
        }
        else if (option == "--computer-ip")
        {
            ok = needsValue (computerIp);

            if (ok && ! UdpSocket::isValidIpv4 (computerIp))
            {
                result.error = "--computer-ip takes a dotted IPv4 address, not '" + computerIp + "'";
                ok = false;
            }
        }
        else if (option == "--allow-remote-computer")
            allowRemoteComputer = true;
        else if (option == "--firmware-version")
            ok = needsValue (firmwareVersion);
        else if (option == "--line-level")
            startInLineLevel = true;
        else if (option == "--no-stdin")
            readStdin = false;
        else if (option == "--log")
            log = true;
        else if (option == "--log-times")
            logTimes = true;
        else if (option == "--command")
        {
            std::string command;
            ok = needsValue (command);

            // The text is kept as it is, in the order given; a wrong command is not noticed here.
            if (ok)
                startupCommands.push_back (command);
        }
        else
        {
            result.error = "unknown option '" + option + "'";
            ok = false;
        }

        // The error text was set where ok became false. Options read before this one have already
        // changed their members, so after a failure the object holds a mix of old and new values.
        if (! ok)
            return result;
    }

    // Checked after the loop so that --allow-remote-computer counts wherever it stands, before or
    // after --computer-ip.
    if (! computerIp.empty() && ! allowRemoteComputer && ! UdpSocket::isLoopback (computerIp))
    {
        result.error = "--computer-ip " + computerIp + " is not a loopback address; add --allow-remote-computer to send there";
        return result;
    }

    if (deviceCount > 0)
    {
        // A row of addresses inside one /24, so that "@N" and the address agree
        // at a glance and none of them is a network or broadcast address.
        const auto first = listenAddressGiven ? listenAddress : std::string ("127.0.0.2");
        // The digits after the last dot: 2 for 127.0.0.2. atoi is enough, because a given address
        // has passed isValidIpv4.
        const auto lastOctet = std::atoi (first.substr (first.rfind ('.') + 1).c_str());

        if (lastOctet < 1 || lastOctet + deviceCount - 1 > 254)
        {
            result.error = "--devices " + std::to_string (deviceCount) + " from " + first + " runs outside " + first.substr (0, first.rfind ('.') + 1)
                           + "1 to 254; choose another --listen-address";
            return result;
        }
    }

    if (! foreignAddress.empty())
    {
        const auto devices = deviceAddresses();

        if (std::find (devices.begin(), devices.end(), foreignAddress) != devices.end())
        {
            result.error = "--foreign-address " + foreignAddress + " is a device's address; foreign traffic must come from another";
            return result;
        }
    }

    result.ok = true;
    return result;
}

std::vector<std::string> SimOptions::deviceAddresses() const
{
    // A lone device uses listenAddress even when it was not given, unlike a room, whose default
    // start is 127.0.0.2.
    if (deviceCount <= 0)
        return { listenAddress };

    // Must match the start that parse uses for its range check, or the check would cover other
    // addresses than those handed out.
    const auto first = listenAddressGiven ? listenAddress : std::string ("127.0.0.2");
    std::vector<std::string> addresses;

    for (int i = 0; i < deviceCount; ++i)
    {
        std::string address;

        if (UdpSocket::offsetIpv4 (first, static_cast<unsigned int> (i), address))
            addresses.push_back (address);
    }

    return addresses;
}

std::string SimOptions::foreignSenderAddress() const
{
    if (! foreignAddress.empty())
        return foreignAddress;

    const auto devices = deviceAddresses();
    const auto isDevice = [&devices] (const std::string& address)
    {
        return std::find (devices.begin(), devices.end(), address) != devices.end();
    };

    // The lone device on 127.0.0.1 has always had it from 127.0.0.2. Anywhere
    // else an address far up is taken, so that it is no device's in a room nor
    // in a row of simulators started with --listen-address 127.0.0.2, .3, ...
    if (devices.size() == 1 && devices.front() == "127.0.0.1")
        return "127.0.0.2";

    if (! isDevice ("127.0.0.250"))
        return "127.0.0.250";

    std::string next;
    UdpSocket::offsetIpv4 (devices.back(), 1, next);
    return next;
}

// The ranges and defaults in this text are written by hand, not taken from parse or the members,
// so a change there has to be repeated here. The raw string keeps line breaks and quotes as typed,
// and it ends with a line break, so main can print it without adding one.
std::string SimOptions::usage()
{
    return R"(Usage: quorvelDeviceSim [options]

Plays a quorvel device for quorvelControl, or a room of them: listens for OSC on
the device port, learns the computer's address from "OscHostIpAddress" and
sends to it on the computer port, from its own address.

Options:
  --listen-address IP       local address to listen on (default 127.0.0.1); with
                            --devices, the first device's address
  --devices N               play N devices (1 to 64), each on its own address:
                            127.0.0.2, 127.0.0.3, ... (or from --listen-address)
                            on the same device port; each has its own state, link,
                            meters and computer address
  --device-port N           device port, 0 = any free port, one for all devices
                            (default 9003)
  --computer-port N         port the computer listens on (default 9005)
  --computer-ip IP          computer address remembered from before (default: none)
  --allow-remote-computer   allow sending to a computer address outside 127.0.0.0/8
                            (refused by default: the simulator is for this machine)
  --answer-delay-ms N       delay before answering a state request (default 20)
  --reboot-ms N             how long a reboot keeps the device silent (default 3000)
  --meter-rate HZ           meter messages per second, 0 = off (default 5)
  --control-port N          take commands on this UDP port on 127.0.0.1, 0 = any
                            free port (default: off)
  --no-stdin                take no commands from standard input
  --command CMD             run a command at start (repeatable)
  --firmware-version TEXT   the version the device reports (default sim-1.0.0)
  --line-level              start in line-level mode
  --exit-after S            stop after S seconds, 0 = never (default 0)
  --link-latency-ms N       delay every datagram of the link by N ms each way,
                            as a slow network would (default 0)
  --loss-percent P          drop P percent of the link's datagrams at random,
                            each way (default 0)
  --seed S                  seed of the random drops, 1 or more, to repeat a run
                            (default: a new one each run)
  --foreign-address IP      where "foreign" traffic comes from; no device's
                            address (default 127.0.0.250; 127.0.0.2 for a lone
                            device on 127.0.0.1)
  --log                     print every message received and sent, one per line
  --log-times               start each --log line with the simulator's own clock,
                            milliseconds since it started: "1234.567 recv ..."
  -h, --help                show this text

Commands (one per line on standard input, or one per datagram on the control
port, as plain text or as an OSC message /sim/command with one string):
  silent                    stop answering and sending (like a pulled cable)
  resume                    come back after silent
  reboot [MS]               reboot: silent for MS (default --reboot-ms), then
                            switch the level mode if a switch was marked
  reboot-forget [MS]        reboot and forget the computer address until the
                            next OscHostIpAddress
  set NAME VALUE            change a state as if on the device, and report it
  report                    send every state now
  meters HZ                 change the meter rate (0 = off)
  answer-delay MS           change the answer delay
  latency MS                change the link latency (each way)
  loss P                    change the share of datagrams dropped (percent)
  get NAME                  reply with one state: "ok get NAME VALUE"
  flood N                   send N meter messages as fast as possible
  flood-for S               send meter messages as fast as possible for S seconds
  garbage N                 send N datagrams that are not valid OSC
  foreign N                 send N valid messages from the foreign address
  status                    print the device state
  quit                      stop the simulator
The control port answers each command with "ok ..." or "error ...".
Latency and loss act on the device's own traffic; flood, garbage and foreign
go out at once, as test traffic.

With several devices, a command goes to every device unless it starts with
the device it is for: "@3 set DenoiserStrength 0.4" (the third device),
"@127.0.0.4 silent" (the device on that address) or "@all silent".
The answer of one device names it: "ok @3 set DenoiserStrength 0.4". The
answer of several starts with a line for all, then one line per device:
  ok 8 devices              (or "error 2 of 8 devices")
  ok @1 silent
  ...
The output names the device the same way: "sim: @3 calibration started".
)";
}
