/*
 * Turns the command line into options, runs one simulator with them and returns its result as the
 * exit code; help exits with 0, a bad option with 2.
 */
#include "DeviceSimulator.h"
#include "SimOptions.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    extern "C" void handleStopSignal (int)
    {
        DeviceSimulator::requestStop();
    }
} // namespace

int main (int argc, char** argv)
{
    // argv[0], the program's name, is skipped, so parse sees only options.
    std::vector<std::string> arguments (argv + 1, argv + argc);
    SimOptions options;
    const auto parsed = options.parse (arguments);

    if (parsed.helpRequested)
    {
        std::printf ("%s", SimOptions::usage().c_str());
        return 0;
    }

    if (! parsed.ok)
    {
        std::fprintf (stderr, "quorvelDeviceSim: %s\n\n%s", parsed.error.c_str(), SimOptions::usage().c_str());
        return 2;
    }

    std::signal (SIGINT, handleStopSignal);
    std::signal (SIGTERM, handleStopSignal);

    DeviceSimulator simulator (options);
    return simulator.run();
}
