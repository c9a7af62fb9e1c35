#pragma once

#include "traffic/TrafficLogFile.h"

// The command-line option --osc-log FILE (also --osc-log=FILE).
struct TrafficLogOption
{
    struct Result
    {
        bool ok = true;                      // false: print error and exit with exitCode
        std::unique_ptr<TrafficLogFile> log; // set when the option was given and the file opened
        juce::String error;
    };

    static constexpr int exitCode = 2;

    // Looks for the option in the program's arguments and opens its file.
    static Result fromArguments (const juce::StringArray& arguments);
};
