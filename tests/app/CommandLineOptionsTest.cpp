/*
 * Runs command lines through the parser and checks the outcome: start the program, print help or
 * version, or refuse with exit code 2 and a one-line reason. Most cases are table rows split at
 * spaces by parseLine; arguments that may hold spaces, or are built in a loop, go to
 * parseArguments as a list. Parsing is not free of side effects, since naming a log file opens and
 * creates it, so that test works in a temporary folder. On refusal only the action, the reason and
 * the message are compared, not the other parsed values.
 */
#include "app/CommandLineOptions.h"

#include <gtest/gtest.h>

namespace
{
    using Action = CommandLineOptions::Action;

    CommandLineOptions parseArguments (const juce::StringArray& arguments)
    {
        return CommandLineOptions::parse (juce::ArgumentList ("quorvelControl", arguments));
    }

    // Splits at each space and knows no quotes, so a row cannot hold an argument with a space in
    // it. An empty line gives an empty argument list.
    CommandLineOptions parseLine (const juce::String& line)
    {
        return parseArguments (juce::StringArray::fromTokens (line, " ", ""));
    }
} // namespace

TEST (CommandLineOptions, TableOfCommandLines)
{
    struct Row
    {
        const char* line;
        Action action;
        int exitCode;
        const char* reason; // the whole one-line reason, for refused lines
        const char* quorvelIp;
        const char* computerIp;
        bool connect;
    };

    const Row rows[] = {
        { "", Action::startProgram, 0, "", "", "", false },
        { "--device 10.0.0.7 --computer 10.0.0.2 --connect", Action::startProgram, 0, "", "10.0.0.7", "10.0.0.2", true },
        { "--device=10.0.0.7 --computer=127.0.0.1", Action::startProgram, 0, "", "10.0.0.7", "127.0.0.1", false },
        { "--connect", Action::startProgram, 0, "", "", "", true },
        { "--help", Action::showHelp, 0, "", "", "", false },
        { "-h", Action::showHelp, 0, "", "", "", false },
        { "--version", Action::showVersion, 0, "", "", "", false },
        { "--version --help", Action::showHelp, 0, "", "", "", false },
        // Help and version need no valid addresses: they start nothing.
        { "--device 999.1.1.1 --version", Action::showVersion, 0, "", "999.1.1.1", "", false },

        { "--frobnicate", Action::refuse, 2, "quorvelControl: unknown option \"--frobnicate\"", "", "", false },
        { "-x", Action::refuse, 2, "quorvelControl: unknown option \"-x\"", "", "", false },
        { "--connect=yes", Action::refuse, 2, "quorvelControl: --connect takes no value", "", "", false },
        { "10.0.0.7", Action::refuse, 2, "quorvelControl: unexpected argument \"10.0.0.7\"", "", "", false },
        { "--device", Action::refuse, 2, "quorvelControl: --device needs an address", "", "", false },
        { "--device --connect", Action::refuse, 2, "quorvelControl: --device needs an address", "", "", false },
        { "--computer=", Action::refuse, 2, "quorvelControl: --computer needs an address", "", "", false },
        { "--osc-log", Action::refuse, 2, "quorvelControl: --osc-log needs a file", "", "", false },
        { "--device 10.0.0.7 --device 10.0.0.8", Action::startProgram, 0, "", "10.0.0.7", "", false },
        { "--device 10.0.0.7 --device 010.0.0.7", Action::refuse, 2, "quorvelControl: --device 010.0.0.7 is given more than once", "", "", false },
        { "--device 10.0.0.7 --device 10.0.0.256", Action::refuse, 2, "quorvelControl: --device \"10.0.0.256\" is not an IPv4 address such as 192.168.1.250", "", "", false },
        // Unknown options are refused even next to --help: a typo must not pass unnoticed.
        { "--help --frobnicate", Action::refuse, 2, "quorvelControl: unknown option \"--frobnicate\"", "", "", false },

        // Addresses are checked as the connect procedure checks typed ones.
        { "--device 256.1.1.1", Action::refuse, 2, "quorvelControl: --device \"256.1.1.1\" is not an IPv4 address such as 192.168.1.250", "", "", false },
        { "--device 1.2.3", Action::refuse, 2, "quorvelControl: --device \"1.2.3\" is not an IPv4 address such as 192.168.1.250", "", "", false },
        { "--device 10.0.0.1/24", Action::refuse, 2, "quorvelControl: --device \"10.0.0.1/24\" is not an IPv4 address such as 192.168.1.250", "", "", false },
        { "--device quorvel.local", Action::refuse, 2, "quorvelControl: --device \"quorvel.local\" is not an IPv4 address such as 192.168.1.250", "", "", false },
        { "--computer a.b.c.d", Action::refuse, 2, "quorvelControl: --computer \"a.b.c.d\" is not an IPv4 address such as 192.168.1.20", "", "", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.line);
        const auto options = parseLine (row.line);

        EXPECT_EQ (options.action, row.action);
        EXPECT_EQ (options.getExitCode(), row.exitCode);

        // The address and connect columns of refused rows are only fillers; the continue below
        // skips their comparison.
        if (row.action == Action::refuse)
        {
            EXPECT_EQ (options.reason, juce::String (row.reason));
            EXPECT_FALSE (options.reason.containsAnyOf ("\r\n"));
            EXPECT_TRUE (options.messageGoesToStandardError());
            // The reason first, then the usage.
            EXPECT_EQ (options.getMessage(), options.reason + "\n" + CommandLineOptions::getUsage());
            continue;
        }

        // Help and version are answers the user asked for, so unlike a refusal they do not go to
        // standard error.
        EXPECT_FALSE (options.messageGoesToStandardError());
        EXPECT_EQ (options.quorvelIp, juce::String (row.quorvelIp));
        EXPECT_EQ (options.computerIp, juce::String (row.computerIp));
        EXPECT_EQ (options.connectOnStart, row.connect);
    }
}

TEST (CommandLineOptions, SeveralDevicesOneAddressEachAtMostSixtyFour)
{
    const auto three = parseLine ("--device 127.0.0.2 --device=127.0.0.3 --connect --device 127.0.0.4");
    ASSERT_EQ (three.action, Action::startProgram);
    EXPECT_EQ (three.quorvelIp, "127.0.0.2");
    // The first device goes to quorvelIp and the others follow here in the order given, whichever
    // of the two spellings was used and whatever stands between them.
    EXPECT_EQ (three.moreDevices, juce::StringArray ({ "127.0.0.3", "127.0.0.4" }));
    EXPECT_TRUE (three.connectOnStart);

    juce::StringArray arguments;

    for (int i = 1; i <= CommandLineOptions::maxDevices + 1; ++i)
        arguments.addArray ({ "--device", "10.0." + juce::String (i / 256) + "." + juce::String (i % 256) });

    const auto tooMany = parseArguments (arguments);
    EXPECT_EQ (tooMany.action, Action::refuse);
    EXPECT_EQ (tooMany.reason, "quorvelControl: --device is given 65 times; the program talks to at most 64 devices");

    // Drops the last option together with its address, which leaves exactly the allowed 64. One of
    // them is in quorvelIp, so 63 remain in the list.
    arguments.removeRange (arguments.size() - 2, 2);
    EXPECT_EQ (parseArguments (arguments).moreDevices.size(), CommandLineOptions::maxDevices - 1);
}

TEST (CommandLineOptions, HelpAndVersionTexts)
{
    // The version is written out here and has to be changed together with the program's own.
    EXPECT_EQ (parseLine ("--version").getMessage(), "quorvelControl 2.1.0\n");
    // A line that starts the program has nothing to print.
    EXPECT_EQ (parseLine ("").getMessage(), "");

    const auto usage = parseLine ("--help").getMessage();
    EXPECT_TRUE (usage.startsWith ("Usage: quorvelControl [options]\n"));

    for (auto* option : { "--device IP", "--computer IP", "--connect", "--osc-log FILE", "--help", "--version" })
        EXPECT_TRUE (usage.contains (option)) << option;
}

TEST (CommandLineOptions, OscLogMustBeWritableBeforeTheProgramStarts)
{
    // TemporaryFile only picks an unused name and creates nothing, so the name can serve for a
    // folder.
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // A new file is created, an existing one is kept for appending.
    const auto log = folder.getChildFile ("traffic log.txt");
    // The file name contains a space, so the arguments are passed as a list; parseLine would cut
    // the name in two.
    auto options = parseArguments ({ "--osc-log", log.getFullPathName() });
    EXPECT_EQ (options.action, Action::startProgram);
    EXPECT_EQ (options.oscLogFile, log);
    // Parsing alone has created the file, which is how an unwritable path is noticed before the
    // program starts.
    EXPECT_TRUE (log.existsAsFile());

    ASSERT_TRUE (log.replaceWithText ("earlier run"));
    options = parseArguments ({ "--osc-log=" + log.getFullPathName() });
    EXPECT_EQ (options.action, Action::startProgram);
    // Opening the log to test it must not truncate it, or each start would wipe the traffic of
    // earlier runs.
    EXPECT_EQ (log.loadFileAsString(), "earlier run");

    // A relative name is taken from the working folder.
    {
        // The working folder belongs to the whole process. It is put back before the check, so
        // later code is not left in a folder that is about to be deleted.
        const auto previous = juce::File::getCurrentWorkingDirectory();
        ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
        options = parseArguments ({ "--osc-log", "relative.log" });
        previous.setAsCurrentWorkingDirectory();
        EXPECT_EQ (options.oscLogFile, folder.getChildFile ("relative.log"));
    }

    // Where no file can be opened: a folder, a missing folder.
    const auto missing = folder.getChildFile ("no such folder").getChildFile ("osc.log");

    // The first path exists but is a folder, and the second lies in a folder that does not exist;
    // both have to end in a refusal that names the path.
    for (const auto& path : { folder.getFullPathName(), missing.getFullPathName() })
    {
        SCOPED_TRACE (path.toStdString());
        options = parseArguments ({ "--osc-log", path });
        EXPECT_EQ (options.action, Action::refuse);
        EXPECT_EQ (options.getExitCode(), 2);
        EXPECT_TRUE (options.reason.startsWith ("quorvelControl: "));
        EXPECT_TRUE (options.reason.contains (path));
        EXPECT_FALSE (options.reason.containsAnyOf ("\r\n"));
    }

    // The refused attempt must not have created the missing folder on the way.
    EXPECT_FALSE (missing.getParentDirectory().exists());
    // The folder still holds the logs created above, so it is deleted along with its contents.
    folder.deleteRecursively();
}

TEST (CommandLineOptions, MainArgumentsAreReadAsUtf8)
{
    char program[] = "quorvelControl";
    char option[] = "--osc-log";
    // The bytes c3 bc are the UTF-8 form of one character, u with two dots. The escape ends at the
    // letter l because that is not a hex digit; a following a to f would be read as part of it.
    char value[] = "/tmp/M\xc3\xbcll.log";
    // Laid out as main receives it: writable strings, the program name first, and a null pointer
    // after the last argument that the count of 3 leaves out.
    char* argv[] = { program, option, value, nullptr };

    const auto arguments = CommandLineOptions::fromMainArguments (3, argv);
    // The program name is dropped, so two arguments remain. The ASSERT protects the index below.
    ASSERT_EQ (arguments.size(), 2);
    // The expected text goes through CharPointer_UTF8 because juce::String expects plain ASCII
    // when built from a bare char pointer.
    EXPECT_EQ (arguments[1].text, juce::String (juce::CharPointer_UTF8 ("/tmp/M\xc3\xbcll.log")));
}

TEST (CommandLineOptions, RemoteControlOptions)
{
    const struct
    {
        const char* line;
        const char* reason; // empty: taken
        // -1 means that no port was given, which differs from 0, an explicit request to keep the
        // port closed.
        int port;
        const char* address;
        const char* allowed;
        bool allowApply;
    } rows[] = {
        { "", "", -1, "", "", false },
        { "--remote-port 9100", "", 9100, "", "", false },
        { "--remote-port=0", "", 0, "", "", false },
        { "--remote-port 9100 --remote-address 192.168.1.20 --remote-allow 192.168.1.31,192.168.1.32 --remote-allow-apply",
          "", 9100, "192.168.1.20", "192.168.1.31,192.168.1.32", true },
        { "--remote-port 65536", "quorvelControl: --remote-port \"65536\" is not a port from 0 (closed) to 65535", -1, "", "", false },
        { "--remote-port nine", "quorvelControl: --remote-port \"nine\" is not a port from 0 (closed) to 65535", -1, "", "", false },
        { "--remote-port", "quorvelControl: --remote-port needs a port", -1, "", "", false },
        { "--remote-address 300.1.1.1", "quorvelControl: --remote-address \"300.1.1.1\" is not an IPv4 address such as 127.0.0.1", -1, "", "", false },
        { "--remote-allow 10.0.0.1,bad", "quorvelControl: --remote-allow \"bad\" is not an IPv4 address such as 192.168.1.20", -1, "", "", false },
        { "--remote-allow-apply=1", "quorvelControl: --remote-allow-apply takes no value", -1, "", "", false },
        { "--remote-port 9100 --remote-port 9101", "quorvelControl: --remote-port is given more than once", -1, "", "", false },
    };

    // The refused rows cover the first number past the range (65536), a word, a missing value and
    // a repeat, which --remote-port does not allow although --device does. For a list of addresses
    // the reason quotes only the bad entry, "bad", and not the whole list.
    for (const auto& row : rows)
    {
        const auto options = parseLine (row.line);
        SCOPED_TRACE (row.line);

        if (juce::String (row.reason).isNotEmpty())
        {
            EXPECT_EQ (options.action, Action::refuse);
            EXPECT_EQ (options.reason, row.reason);
            continue;
        }

        EXPECT_EQ (options.action, Action::startProgram);
        EXPECT_EQ (options.remotePort, row.port);
        EXPECT_EQ (options.remoteAddress, row.address);
        // Joining the list with commas gives back the form it was typed in, so one string checks
        // the entries, their order and their number.
        EXPECT_EQ (options.remoteAllow.joinIntoString (","), row.allowed);
        EXPECT_EQ (options.remoteAllowApply, row.allowApply);
    }
}
