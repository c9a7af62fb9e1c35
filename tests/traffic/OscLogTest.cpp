// The OSC log: the file given with --osc-log, and what a connect writes into it.

#include "app/MainComponentFixture.h"
#include "state/DeviceSimulatorProcess.h"
#include "state/RunningProcess.h"
#include "traffic/TrafficLogFile.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
    // A folder of its own for one test, removed with its contents at the end of the scope.
    // createTempFile() merely picks an unused name, so the constructor has to create the folder
    // itself.
    struct ScopedFolder
    {
        ScopedFolder() { folder.createDirectory(); }
        ~ScopedFolder() { folder.deleteRecursively(); }

        juce::File folder { juce::File::createTempFile ("qc-osc-log") };
    };
} // namespace

TEST (OscLog, TheFileOpensForAppendingOrSaysWhyNot)
{
    // Two ways of opening that succeed and two that fail are checked first, then the order of the
    // lines that one write adds to an existing file.
    ScopedFolder temp;
    const auto existing = temp.folder.getChildFile ("old.log");
    ASSERT_TRUE (existing.replaceWithText ("kept\n"));

    struct Case
    {
        const char* what;
        juce::File file;
        bool opened;
        const char* errorContains;
    };

    const Case cases[] = {
        { "a new file", temp.folder.getChildFile ("new.log"), true, "" },
        { "an existing file", existing, true, "" },
        { "a folder", temp.folder, false, "is a folder" },
        { "a missing folder", temp.folder.getChildFile ("no/such/folder/x.log"), false, "cannot open" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        // The log goes out of scope with each round, so old.log is closed again before it is
        // opened for the append check below.
        const auto log = TrafficLogFile::open (c.file, error);
        EXPECT_EQ (log != nullptr, c.opened);
        EXPECT_TRUE (error.contains (c.errorContains)) << error;
    }

    // Appends: what the file held stays in front.
    juce::String error;
    auto log = TrafficLogFile::open (existing, error);
    ASSERT_NE (log, nullptr);
    TrafficEvent event;
    event.address = "/quorvel/StatesUpdateRequest";
    // Writes one event and reports three lost ones. The note about the loss comes first in the
    // file, before the event that was kept.
    ASSERT_TRUE (log->write ({ event }, 3));
    // Destroys the log before the file is read, so the check does not depend on when written lines
    // reach the disk.
    log.reset();

    const auto lines = juce::StringArray::fromLines (existing.loadFileAsString());
    // Four entries: the old line, the note, the event, and the empty text fromLines() gives after
    // the last line break. The old line is still first although the file was opened twice.
    ASSERT_EQ (lines.size(), 4);
    EXPECT_EQ (lines[3], "");
    EXPECT_EQ (lines[0], "kept");
    EXPECT_TRUE (lines[1].startsWith ("# 3 events not recorded"));
    EXPECT_EQ (lines[2], event.toLine());
}

TEST (OscLog, TheProgramRefusesAFileItCannotWriteWithExitCodeTwoBeforeAnyWindow)
{
    ScopedFolder temp;
    TestHelpers::ScopedConfigHome config;

    // Both paths are refused: the first is a folder, the second lies in a folder that does not
    // exist. Each round starts a fresh process.
    for (const auto& path : { temp.folder.getFullPathName(), temp.folder.getChildFile ("missing/x.log").getFullPathName() })
    {
        SCOPED_TRACE (path);
        RunningProcess program;
        ASSERT_TRUE (program.start ({ QC_PROGRAM_PATH, "--osc-log", path }));
        // True means that the process has ended and its output is closed, so getOutput() below is
        // complete, with an unfinished last line included. If this fails, the destructor of
        // program kills the process.
        ASSERT_TRUE (program.waitForExit (20000));
        EXPECT_EQ (program.getExitCode(), 2u);
        EXPECT_TRUE (program.getOutput().contains ("--osc-log") || program.getOutput().contains ("cannot open")) << program.getOutput();
        EXPECT_TRUE (program.getOutput().contains (path)) << program.getOutput();

        // It stopped before the main window could write its settings.
        EXPECT_FALSE (config.folder.getChildFile ("quorvelControl").exists());
    }
}

TEST (OscLog, AConnectToTheSimulatorWritesTheConnectSequenceAndTheAnswers)
{
    MainComponentFixture f;
    // Holds the port so that no other socket takes it while the simulator starts with that number
    // as its target. It has to be released before the click on connect, which binds the same port.
    TestHelpers::ReservedUdpPort reservedComputerPort;
    const auto computerPort = reservedComputerPort.get();
    DeviceSimulatorProcess sim (computerPort, { "--meter-rate", "0" });
    ASSERT_TRUE (sim.isReady());

    ScopedFolder temp;
    const auto logPath = temp.folder.getChildFile ("osc.log");
    juce::String error;
    auto log = TrafficLogFile::open (logPath, error);
    ASSERT_NE (log, nullptr) << error;

    auto& main = f.create();
    // The log is attached before the connect, because the first two lines checked below are the
    // ones the connect itself sends.
    main.trafficMonitor.setLogFile (std::move (log));

    auto& panel = main.connectionPanel;
    panel.quorvelIpLabel.setText ("127.0.0.1", juce::sendNotification);
    panel.quorvelPortLabel.setText (juce::String (sim.getDevicePort()), juce::dontSendNotification);
    panel.computerPortLabel.setText (juce::String (computerPort), juce::dontSendNotification);
    panel.computerIpComboBox.setText ("127.0.0.1", juce::dontSendNotification);
    TestHelpers::runPostedMessages();
    reservedComputerPort.release();
    panel.connectButton.triggerClick();

    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return panel.statusLabel.getText() == "Status: Connected"; }, 8000));
    // Reads the file anew on each call, so the wait below sees lines that were added since the
    // last look.
    const auto linesContaining = [&] (const juce::String& text)
    {
        juce::StringArray found;

        for (const auto& line : juce::StringArray::fromLines (logPath.loadFileAsString()))
            if (line.contains (text))
                found.add (line);

        return found;
    };

    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! linesContaining ("\tfrom device\t").isEmpty(); }));

    auto lines = juce::StringArray::fromLines (logPath.loadFileAsString());
    // Removes the empty text after the last line break, which would fail the column check at the
    // end.
    lines.removeEmptyStrings();
    const auto deviceAt = "127.0.0.1:" + juce::String (sim.getDevicePort());
    ASSERT_GE (lines.size(), 3);

    // The first two lines are the connect procedure's, in its order.
    auto columns = juce::StringArray::fromTokens (lines[0], "\t", {});
    // Column 0 is the time, followed by direction, peer, address, types and values. A text value
    // is written inside quotes.
    ASSERT_GE (columns.size(), 6);
    EXPECT_EQ (columns[1], "to device");
    EXPECT_EQ (columns[2], deviceAt);
    EXPECT_EQ (columns[3], "/quorvel/OscHostIpAddress");
    EXPECT_EQ (columns[4], "s");
    EXPECT_EQ (columns[5], "\"127.0.0.1\"");

    columns = juce::StringArray::fromTokens (lines[1], "\t", {});
    EXPECT_EQ (columns[1], "to device");
    EXPECT_EQ (columns[3], "/quorvel/StatesUpdateRequest");

    // The answers come from the device's address, each with its value.
    const auto answers = linesContaining ("\tfrom device\t");
    // The searched text stops right before the value, so the type and the sender are pinned but
    // the value is not. For the version below, the opening quote is part of the search.
    EXPECT_FALSE (linesContaining ("\tfrom device\t" + deviceAt + "\t/quorvel/DenoiserStrength\tf\t").isEmpty());
    EXPECT_FALSE (linesContaining ("\tfrom device\t" + deviceAt + "\t/quorvel/QuorvelerVersion\ts\t\"").isEmpty());
    EXPECT_GE (answers.size(), 20);

    // Every line has the seven columns and a time to the millisecond.
    const std::regex timeFormat ("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}");
    for (const auto& line : lines)
    {
        // Six tabs separate seven columns, so a line with an empty column must still have its tab.
        EXPECT_EQ (line.retainCharacters ("\t").length(), 6) << line;
        // regex_match() has to match the whole first column, so text before or after the time
        // fails too.
        EXPECT_TRUE (std::regex_match (line.upToFirstOccurrenceOf ("\t", false, false).toStdString(), timeFormat)) << line;
    }
}
