/*
 * Turns the command line into options and an action: start, show help, show the version, or refuse
 * with a reason. parse first walks the arguments and collects their values, then settles help and
 * version, and only then checks the addresses and the log file. Help therefore wins over a
 * malformed address, but not over an unknown option, which ends the walk at once. getMessage and
 * printMessage turn the resulting action into text for the terminal.
 */
#include "app/CommandLineOptions.h"

#include "common/Ipv4Address.h"
#include "common/SystemErrorText.h"

#include <iostream>

namespace
{
    const juce::String programName = QC_APPLICATION_NAME;

    // Starts from fresh options, so nothing parsed before the fault reaches the caller.
    CommandLineOptions refused (const juce::String& reason)
    {
        CommandLineOptions options;
        options.action = CommandLineOptions::Action::refuse;
        options.reason = programName + ": " + reason;
        return options;
    }

    // Checked as the connect procedure checks a typed address: a plain IPv4
    // address, no prefix length.
    bool isUsableAddress (const juce::String& text)
    {
        return Ipv4Address::check (text, false) == SUCCESS;
    }
} // namespace

CommandLineOptions CommandLineOptions::parse (const juce::ArgumentList& arguments)
{
    CommandLineOptions options;
    bool help = false, version = false;
    juce::StringArray seen;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];
        const auto name = argument.isLongOption() ? argument.text.upToFirstOccurrenceOf ("=", false, false)
                                                  : argument.text;
        const auto hasInlineValue = argument.isLongOption() && argument.text.containsChar ('=');

        // A value that belongs to an option does not get here, because reading it below moves the
        // index past it.
        if (! argument.isOption())
            return refused ("unexpected argument \"" + argument.text + "\"");

        if (name == "--help" || name == "-h" || name == "--version" || name == "--connect" || name == "--remote-allow-apply")
        {
            // Without this, "--connect=no" would count as a plain "--connect".
            if (hasInlineValue)
                return refused (name + " takes no value");

            help = help || name == "--help" || name == "-h";
            version = version || name == "--version";
            options.connectOnStart = options.connectOnStart || name == "--connect";
            options.remoteAllowApply = options.remoteAllowApply || name == "--remote-allow-apply";
            continue;
        }

        // A new option that takes a value must be added here and to the chain below, whose last
        // branch takes whatever is left as the log file.
        if (name != "--device" && name != "--computer" && name != "--osc-log" && name != "--remote-port"
            && name != "--remote-address" && name != "--remote-allow")
            return refused ("unknown option \"" + argument.text + "\"");

        // --device may name several devices, one address each.
        if (seen.contains (name) && name != "--device")
            return refused (name + " is given more than once");

        seen.add (name);

        // The value follows "=" or is the next argument, unless that one looks like an option. A
        // file name starting with a dash therefore needs the form "--osc-log=-name".
        juce::String value;

        if (hasInlineValue)
            value = argument.getLongOptionValue();
        else if (i + 1 < arguments.size() && ! arguments[i + 1].isOption())
            value = arguments[++i].text;

        const auto what = name == "--osc-log" ? "a file"
                        : name == "--remote-port" ? "a port"
                        : name == "--remote-allow" ? "one or more addresses"
                                                  : "an address";

        if (value.trim().isEmpty())
            return refused (name + " needs " + what);

        // The value is not blank here, so an empty quorvelIp means that this is the first
        // --device.
        if (name == "--device" && options.quorvelIp.isEmpty())
            options.quorvelIp = value.trim();
        else if (name == "--device")
            options.moreDevices.add (value.trim());
        else if (name == "--computer")
            options.computerIp = value.trim();
        else if (name == "--remote-port")
        {
            const auto text = value.trim();

            // The length is tested before the number is read, so a long row of digits cannot
            // overflow the int. "70000" passes the first two tests and fails the last; "00080" is
            // accepted as 80.
            if (! text.containsOnly ("0123456789") || text.length() > 5 || text.getIntValue() > 65535)
                return refused ("--remote-port \"" + text + "\" is not a port from 0 (closed) to 65535");

            options.remotePort = text.getIntValue();
        }
        else if (name == "--remote-address")
            options.remoteAddress = value.trim();
        else if (name == "--remote-allow")
            options.remoteAllow = juce::StringArray::fromTokens (value, ",", "");
        else
            options.oscLogFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    }

    // Settled before the checks below, so asking for help or the version does not create a log
    // file. Help wins when both are given.
    if (help)
    {
        options.action = Action::showHelp;
        return options;
    }

    if (version)
    {
        options.action = Action::showVersion;
        return options;
    }

    juce::StringArray devices;

    if (options.quorvelIp.isNotEmpty())
        devices.add (options.quorvelIp);

    devices.addArray (options.moreDevices);
    // Duplicates are compared in canonical form, while messages quote the address as typed. Each
    // address is checked before it is converted.
    juce::StringArray canonical;

    for (const auto& device : devices)
    {
        if (! isUsableAddress (device))
            return refused ("--device \"" + device + "\" is not an IPv4 address such as 192.168.1.250");

        if (canonical.contains (Ipv4Address::canonical (device)))
            return refused ("--device " + device + " is given more than once");

        canonical.add (Ipv4Address::canonical (device));
    }

    if (devices.size() > maxDevices)
        return refused ("--device is given " + juce::String (devices.size()) + " times; the program talks to at most "
                        + juce::String (maxDevices) + " devices");

    if (options.remoteAddress.isNotEmpty() && ! isUsableAddress (options.remoteAddress))
        return refused ("--remote-address \"" + options.remoteAddress + "\" is not an IPv4 address such as 127.0.0.1");

    options.remoteAllow.trim();
    options.remoteAllow.removeEmptyStrings();

    for (const auto& client : options.remoteAllow)
        if (! isUsableAddress (client))
            return refused ("--remote-allow \"" + client + "\" is not an IPv4 address such as 192.168.1.20");

    if (options.computerIp.isNotEmpty() && ! isUsableAddress (options.computerIp))
        return refused ("--computer \"" + options.computerIp + "\" is not an IPv4 address such as 192.168.1.20");

    // An empty File means that --osc-log was not given. A relative name was already resolved
    // against the working directory during the walk.
    if (options.oscLogFile != juce::File())
    {
        const auto path = options.oscLogFile.getFullPathName();

        if (options.oscLogFile.isDirectory())
            return refused ("--osc-log \"" + path + "\" is a folder, not a file");

        // Opened once for appending now, so that a log that cannot be written
        // stops the program before any window, not in the middle of a session.
        juce::FileOutputStream log (options.oscLogFile);

        // Opening creates a missing file and leaves the content of an existing one alone. The
        // stream closes at the end of this block.
        if (! log.openedOk())
            return refused ("cannot open \"" + path + "\" for appending (" + systemErrorText (log.getStatus()) + ")");
    }

    return options;
}

// Decodes the arguments as UTF-8, so that file names outside ASCII survive. argv[0] becomes the
// executable name and is not parsed as an option.
juce::ArgumentList CommandLineOptions::fromMainArguments (int argc, char* argv[])
{
    juce::StringArray texts;

    for (int i = 1; i < argc; ++i)
        texts.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    return { argc > 0 ? juce::String (juce::CharPointer_UTF8 (argv[0])) : programName, texts };
}

// Written by hand, not derived from parse, so a change to the options there must be repeated here.
juce::String CommandLineOptions::getUsage()
{
    return "Usage: " + programName + " [options]\n"
           "\n"
           "Controls a quorvel speech microphone over the network.\n"
           "\n"
           "Options:\n"
           "  --device IP      the quorvel's address for this run (not saved)\n"
           "                   (given again, one more quorvel each time; --connect connects them all)\n"
           "  --computer IP    this computer's address for this run, where the quorvel answers (not saved)\n"
           "  --connect        press Connect once the window is shown\n"
           "  --osc-log FILE   append the OSC traffic to FILE\n"
           "  --remote-port N  open the remote control for show-control software on UDP port N,\n"
           "                   for this run (0 keeps it closed; the saved port otherwise)\n"
           "  --remote-address IP  the local address the remote control listens on (saved;\n"
           "                   127.0.0.1 when never given)\n"
           "  --remote-allow IP[,IP...]  the only clients the remote control hears (saved);\n"
           "                   needed when it listens outside loopback\n"
           "  --remote-allow-apply  let remote clients apply staged settings (48V, gain), for this run\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n"
           "\n"
           "Without options the program starts with the addresses saved at the end of the last run.\n"
           "Exit codes: 0 done, 1 no display to open the window on, 2 bad command line.\n";
}

// A refusal puts the reason before the usage text, and a normal start yields an empty string.
juce::String CommandLineOptions::getMessage() const
{
    switch (action)
    {
        case Action::showHelp:    return getUsage();
        case Action::showVersion: return programName + " " + QC_APPLICATION_VERSION + "\n";
        case Action::refuse:      return reason + "\n" + getUsage();
        case Action::startProgram:
        default:                  return {};
    }
}

void CommandLineOptions::printMessage() const
{
    auto& stream = messageGoesToStandardError() ? std::cerr : std::cout;
    // Flushed at once, so the text is out even if the program ends right afterwards.
    stream << getMessage() << std::flush;
}
