#include "state/DeviceSimulatorProcess.h"

#include "TestHelpers.h"

namespace
{
    // "...device=127.0.0.1:40123 ..." gives 40123.
    int portAfter (const juce::String& output, const juce::String& key)
    {
        const auto start = output.indexOf (key);

        if (start < 0)
            return 0;

        const auto rest = output.substring (start + key.length());
        return rest.fromFirstOccurrenceOf (":", false, false).getIntValue();
    }
} // namespace

DeviceSimulatorProcess::DeviceSimulatorProcess (int computerPort, const juce::StringArray& extraArguments)
{
    juce::StringArray arguments { getExecutablePath(),
                                  "--device-port", "0",
                                  "--control-port", "0",
                                  "--computer-port", juce::String (computerPort),
                                  "--no-stdin",
                                  "--exit-after", "300" };
    arguments.addArray (extraArguments);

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

    const auto readyLine = process.getOutput().fromFirstOccurrenceOf ("sim: ready", false, false).upToFirstOccurrenceOf ("\n", false, false);
    devicePort = portAfter (readyLine, "device=");
    controlPort = portAfter (readyLine, "control=");
}

juce::String DeviceSimulatorProcess::command (const juce::String& text, int timeoutMilliseconds)
{
    if (! isReady())
        return {};

    juce::DatagramSocket socket;

    if (! socket.bindToPort (0, "127.0.0.1"))
        return {};

    const auto* raw = text.toRawUTF8();
    const auto size = (int) text.getNumBytesAsUTF8();

    if (socket.write ("127.0.0.1", controlPort, raw, size) != size)
        return {};

    if (socket.waitUntilReady (true, timeoutMilliseconds) != 1)
        return {};

    char reply[2048] = {};
    const auto received = socket.read (reply, (int) sizeof (reply) - 1, false);
    return received > 0 ? juce::String::fromUTF8 (reply, received) : juce::String();
}

juce::String DeviceSimulatorProcess::getExecutablePath()
{
    return QC_DEVICE_SIM_PATH;
}
