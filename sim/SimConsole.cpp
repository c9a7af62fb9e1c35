/*
 * Formats the simulator's output on stdout and measures its time with a steady clock, so
 * corrections to the system time don't move the log times.
 */
#include "SimConsole.h"

#include <cstdio>

SimConsole::SimConsole (bool shouldLog, bool shouldLogTimes)
    : log (shouldLog)
    , logTimes (shouldLogTimes)
    , startTime (std::chrono::steady_clock::now())
{
}

double SimConsole::nowMs() const
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - startTime).count();
}

void SimConsole::note (const std::string& tag, const std::string& text) const
{
    // Written as one block, so that a several-line answer stays together.
    std::string block;
    size_t start = 0;

    // Runs at least once, so an empty text still prints a line; with tag "@3", "a\nb" gives "sim:
    // @3 a" and "sim: @3 b".
    do
    {
        const auto end = text.find ('\n', start);
        block += "sim: " + (tag.empty() ? std::string() : tag + " ") + text.substr (start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        start = end == std::string::npos ? std::string::npos : end + 1;
    } while (start != std::string::npos);

    std::fputs (block.c_str(), stdout);
    // Flushed at once, because stdout into a pipe is buffered.
    std::fflush (stdout);
}

void SimConsole::logLine (const std::string& tag, const std::string& text) const
{
    if (! log)
        return;

    if (logTimes)
        std::printf ("%.3f ", nowMs());

    std::printf ("%s%s\n", tag.empty() ? "" : (tag + " ").c_str(), text.c_str());
    std::fflush (stdout);
}
