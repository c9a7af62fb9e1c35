#pragma once

#include <juce_core/juce_core.h>

// What the program is asked to do on its command line. It is read before any
// window opens, so that a bad option costs no window and --help and --version
// work without a display. A plain value, copied freely.
struct CommandLineOptions
{
    enum class Action
    {
        startProgram,
        showHelp,
        showVersion,
        refuse // a bad option or value: the reason and the usage, exit code 2
    };

    // Reads the arguments that follow the program's name.
    static CommandLineOptions parse (const juce::ArgumentList& arguments);

    // The arguments of main() as JUCE's list, read as UTF-8.
    static juce::ArgumentList fromMainArguments (int argc, char* argv[]);

    static juce::String getUsage();

    static constexpr int maxDevices = 64; // as many as the list of devices holds

    // What to print before exiting instead of starting: the usage, the version
    // line, or the reason followed by the usage. Empty for startProgram.
    juce::String getMessage() const;
    bool messageGoesToStandardError() const { return action == Action::refuse; }

    // 0 for help and version, 2 for a refused command line.
    int getExitCode() const { return action == Action::refuse ? 2 : 0; }

    // Prints the message on standard output or standard error.
    void printMessage() const;

    Action action = Action::startProgram;
    juce::String reason;         // one line, for refuse
    juce::String quorvelIp;      // --device: the device address for this run, empty for the saved one
    juce::StringArray moreDevices; // --device given again: further devices for this run, one per address
    juce::String computerIp;     // --computer: this computer's address for this run, empty for the saved one
    bool connectOnStart = false; // --connect
    juce::File oscLogFile;       // --osc-log: where the OSC traffic is appended; juce::File() when not given

    // The remote control for show-control software.
    int remotePort = -1;          // --remote-port: for this run (0 keeps it closed); -1 when not given
    juce::String remoteAddress;   // --remote-address: the local address it listens on (saved)
    juce::StringArray remoteAllow; // --remote-allow: the client addresses allowed (saved)
    bool remoteAllowApply = false; // --remote-allow-apply: remote Apply allowed, for this run
};
