#pragma once

#include <chrono>
#include <string>

// The simulator's clock and its output: notes ("sim: ...") on what happens
// and, with --log, one line per message. Only the event loop writes, so no
// line is ever split by another.
class SimConsole
{
public:
    SimConsole (bool log, bool logTimes);

    SimConsole (const SimConsole&) = delete;
    SimConsole& operator= (const SimConsole&) = delete;

    // Milliseconds since the simulator started.
    double nowMs() const;

    bool isLogging() const { return log; }

    // One "sim: " line per line of the text. In a room, tag names the device
    // ("@3") after "sim: "; it is empty for a lone device.
    void note (const std::string& tag, const std::string& text) const;

    // A --log line; with --log-times it starts with the clock, then the tag.
    void logLine (const std::string& tag, const std::string& text) const;

private:
    const bool log;
    const bool logTimes;
    const std::chrono::steady_clock::time_point startTime;
};
