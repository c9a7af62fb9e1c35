/*
 * Launches the simulator, learns its ports and addresses from the text it prints, and then
 * exchanges UDP text commands with it. Both constructors build an argument list and pass it to
 * start(), which blocks until the "sim: ready" line is whole and parses it into the member fields.
 * A failed launch or a timeout leaves those fields at their defaults, so isReady() stays false and
 * command() returns an empty text without sending. commandTo() puts a device tag in front of a
 * command, and answersByDevice() takes the tagged reply lines apart again.
 */
#include "state/DeviceSimulatorProcess.h"

#include "TestHelpers.h"

#include <vector>

namespace
{
    // "...device=127.0.0.1:40123 ..." gives "127.0.0.1:40123".
    juce::String valueAfter (const juce::String& line, const juce::String& key)
    {
        // The space in front makes the key match at the start of a word, not inside a longer one.
        // It also means that a key at the very start of the line is not found. start is the index
        // of that space, hence the + 1 below.
        const auto start = line.indexOf (" " + key);

        if (start < 0)
            return {};

        return line.substring (start + 1 + key.length()).upToFirstOccurrenceOf (" ", false, false);
    }

    int portOf (const juce::String& endpoint)
    {
        // An empty endpoint gives 0, which isReady() reads as "no port".
        return endpoint.fromLastOccurrenceOf (":", false, false).getIntValue();
    }
} // namespace

DeviceSimulatorProcess::DeviceSimulatorProcess (int computerPort, const juce::StringArray& extraArguments)
{
    // Port 0 asks for free ports, so runs side by side do not collide. start() reads the real
    // numbers from the ready line.
    juce::StringArray arguments { getExecutablePath(),
                                  "--device-port", "0",
                                  "--control-port", "0",
                                  "--computer-port", juce::String (computerPort),
                                  "--no-stdin",
                                  "--exit-after", "300" };
    // The 1 below is the number of devices start() insists on: arguments that make the simulator
    // announce another number leave this object not ready.
    arguments.addArray (extraArguments);
    start (arguments, 1);
}

DeviceSimulatorProcess::DeviceSimulatorProcess (int computerPort, const Room& room)
{
    juce::StringArray arguments { getExecutablePath(),
                                  "--devices", juce::String (room.devices),
                                  "--device-port", juce::String (room.devicePort),
                                  "--control-port", "0",
                                  "--computer-port", juce::String (computerPort),
                                  "--no-stdin",
                                  "--exit-after", juce::String (room.exitAfterSeconds) };

    if (room.firstAddress.isNotEmpty())
        arguments.addArray ({ "--listen-address", room.firstAddress });

    arguments.addArray (room.extraArguments);
    start (arguments, room.devices);
}

void DeviceSimulatorProcess::start (const juce::StringArray& arguments, int expectedDevices)
{
    // Generous: a sanitizer build on a loaded machine starts slowly.
    if (! process.start (arguments) || ! process.waitForOutput ("sim: ready", 60000))
        return;

    // The output arrives in pieces: wait for the whole line.
    auto readyLineComplete = [this]
    {
        return process.getOutput().fromFirstOccurrenceOf ("sim: ready", false, false).containsChar ('\n');
    };

    if (! TestHelpers::pumpUntil (readyLineComplete, 30000))
        return;

    // One copy serves both the ready line and the lines before it, as the reader thread may go on
    // appending to the output.
    const auto output = process.getOutput();
    const auto readyLine = output.fromFirstOccurrenceOf ("sim: ready", false, false).upToFirstOccurrenceOf ("\n", false, false);
    devicePort = portOf (valueAfter (readyLine, "device="));
    controlPort = portOf (valueAfter (readyLine, "control="));
    foreignAddress = valueAfter (readyLine, "foreign=");

    if (! readyLine.contains (" devices="))
    {
        // One device: "device=ADDRESS:PORT"; its foreign traffic has come from 127.0.0.2 ever since.
        deviceAddresses.add (valueAfter (readyLine, "device=").upToLastOccurrenceOf (":", false, false));

        if (foreignAddress.isEmpty())
            foreignAddress = "127.0.0.2";
    }
    else
    {
        // A room announces each device first: "sim: @3 device 127.0.0.4:9003".
        for (const auto& line : juce::StringArray::fromLines (output.upToFirstOccurrenceOf ("sim: ready", false, false)))
            if (line.startsWith ("sim: @") && line.contains (" device "))
                deviceAddresses.add (line.fromFirstOccurrenceOf (" device ", false, false).upToLastOccurrenceOf (":", false, false));
    }

    // A wrong count drops all addresses, so isReady() is false although both ports are known. A
    // test then cannot index a device that was never announced.
    if (deviceAddresses.size() != expectedDevices)
        deviceAddresses.clear();
}

juce::String DeviceSimulatorProcess::command (const juce::String& text, int timeoutMilliseconds)
{
    if (! isReady())
        return {};

    // Each call has its own socket, so a late answer to an earlier command that timed out cannot
    // be taken for the answer to this one.
    juce::DatagramSocket socket;

    if (! socket.bindToPort (0, "127.0.0.1"))
        return {};

    const auto* raw = text.toRawUTF8();
    // The length is in UTF-8 bytes, not characters, and leaves out the terminating zero.
    const auto size = (int) text.getNumBytesAsUTF8();

    if (socket.write ("127.0.0.1", controlPort, raw, size) != size)
        return {};

    // 1 means a datagram is waiting, 0 a timeout and -1 an error. The last two both end as an
    // empty text.
    if (socket.waitUntilReady (true, timeoutMilliseconds) != 1)
        return {};

    // A room's answer holds a line per device.
    std::vector<char> reply (65536);
    // false: return with the one datagram that came instead of waiting to fill the buffer, which
    // is larger than any UDP payload.
    const auto received = socket.read (reply.data(), (int) reply.size(), false);
    return received > 0 ? juce::String::fromUTF8 (reply.data(), received) : juce::String();
}

juce::String DeviceSimulatorProcess::commandTo (int device, const juce::String& text, int timeoutMilliseconds)
{
    return command ("@" + juce::String (device) + " " + text, timeoutMilliseconds);
}

std::map<int, juce::String> DeviceSimulatorProcess::answersByDevice (const juce::String& reply)
{
    std::map<int, juce::String> answers;

    for (const auto& line : juce::StringArray::fromLines (reply))
    {
        // The tag is the second word: "ok @3 get X 1" gives "@3". An empty line gives an empty tag
        // and is skipped below.
        const auto tag = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

        // The length check is needed because containsOnly() is true for no characters, so a bare
        // "@" would count as device 0. "ok @3 get X 1" becomes "ok " + "get X 1", and "ok @3"
        // alone becomes "ok " and is trimmed to "ok". A second line for the same device replaces
        // the first.
        if (tag.startsWith ("@") && tag.substring (1).containsOnly ("0123456789") && tag.length() > 1)
            answers[tag.substring (1).getIntValue()] = (line.upToFirstOccurrenceOf (" ", false, false) + " "
                                                        + line.fromFirstOccurrenceOf (tag + " ", false, false)).trimEnd();
    }

    return answers;
}

juce::String DeviceSimulatorProcess::getExecutablePath()
{
    return QC_DEVICE_SIM_PATH;
}
