// The traffic window against a liblo peer on loopback: what the program sent,
// what came back and what was refused, in order, with the counters.

#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "traffic/TrafficLogFile.h"
#include "traffic/TrafficMonitor.h"

#include <gtest/gtest.h>
#include <lo/lo.h>

namespace
{
    using Direction = TrafficEvent::Direction;

    // Appends an OSC string: the text, a zero, then zeros up to a multiple of four.
    // "/quorvel/PreAmpState" has 20 characters, takes 21 bytes with its zero and is filled up to
    // 24. The padding counts from the start of the whole buffer, so bytes must already end on a
    // multiple of four. Taking and returning the buffer by value lets the calls nest.
    std::vector<juce::uint8> padded (std::vector<juce::uint8> bytes, const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
        return bytes;
    }

    // Appends the value as four bytes with the highest first, as OSC wants it: 2 becomes 00 00 00
    // 02. The cast keeps the low eight bits of each shift.
    std::vector<juce::uint8> withInt (std::vector<juce::uint8> bytes, juce::uint32 value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((juce::uint8) (value >> shift));
        return bytes;
    }

    // A UDP socket on a chosen loopback address, for datagrams no OSC library would send.
    struct RawSender
    {
        // Port 0 takes any free port. The bound address is the sender address the receiver sees,
        // so a test has to check bound before it relies on it.
        explicit RawSender (const juce::String& bindAddress) { bound = socket.bindToPort (0, bindAddress); }

        void send (int port, const std::vector<juce::uint8>& bytes)
        {
            // The result is not looked at. The tests wait for the receiver's statistics instead,
            // which show that the datagram arrived.
            socket.write ("127.0.0.1", port, bytes.data(), (int) bytes.size());
        }

        juce::DatagramSocket socket { false };
        bool bound = false;
    };

    // Sends one float message inside an OSC bundle marked for immediate handling. Returns false
    // when liblo reports an error or no bytes.
    bool sendBundle (int port, const char* address, float value)
    {
        auto target = lo_address_new ("127.0.0.1", juce::String (port).toRawUTF8());
        auto bundle = lo_bundle_new (LO_TT_IMMEDIATE);
        auto message = lo_message_new();
        lo_message_add_float (message, value);
        lo_bundle_add_message (bundle, address, message);
        const auto sent = lo_send_bundle (target, bundle);
        // Frees the message together with the bundle, so it must not be freed on its own as well.
        lo_bundle_free_recursive (bundle);
        lo_address_free (target);
        return sent > 0;
    }

    // The OSC interface linked to a liblo peer, as after a connect, with the traffic monitor beside it.
    struct Linked : ::testing::Test
    {
        void SetUp() override
        {
            // The connect sends one message to the peer. It is awaited and cleared here, so the
            // tests count the peer's messages from zero, while the Sent counter still includes it.
            // A failed ASSERT here keeps the test body from running.
            ASSERT_EQ (osc.connectSender ("127.0.0.1", peer.getPort()), SUCCESS);
            receivePort = TestHelpers::connectReceiverOnFreePort (osc);
            ASSERT_NE (receivePort, 0);
            ASSERT_TRUE (peer.waitForMessages (1));
            peer.clear();
        }

        TrafficComponent& view() { return monitor.window->content; }
        const TrafficRows& rows() { return monitor.window->content.rows; }

        // The shown rows as text, one per row: direction, address, types, values and reason. Time
        // and peer are left out, as they differ from run to run.
        juce::StringArray shownRows()
        {
            juce::StringArray lines;

            for (int i = 0; i < rows().getNumShown(); ++i)
            {
                const auto& e = rows().getShown (i);
                juce::StringArray parts { TrafficEvent::directionText (e.direction), e.address, e.types, e.values,
                                          TrafficEvent::reasonText (e.reason) };
                // Without this, a message with no arguments or a row with no reason would leave
                // double or trailing spaces in the text.
                parts.removeEmptyStrings();
                lines.add (parts.joinIntoString (" "));
            }

            return lines;
        }

        // Waits for at least this many rows, so a surplus row passes here. The callers that care
        // compare the whole text afterwards.
        bool waitForShown (int count)
        {
            return TestHelpers::pumpUntil ([&] { return rows().getNumShown() >= count; });
        }

        // Waits until the receiver has finished with everything it read and the view has caught up.
        bool settle()
        {
            return TestHelpers::pumpUntil ([&]
            {
                const auto s = osc.receiver.getStatistics();
                // Each datagram that was read ends in one of these counts, and each accepted one
                // is later delivered or superseded by a newer value. With one foreign, one
                // malformed, one bundle, one unsupported and one accepted, 5 = 1 + 1 + 1 + 1 + 0 +
                // 1. A datagram still waiting in the socket is in no count, so the sums can
                // balance before it is read: wait for its effect first where that matters.
                return s.datagrams == s.foreign + s.malformed + s.bundles + s.unsupported + s.overflow + s.accepted
                       && s.accepted == s.delivered + s.superseded;
            }) && (TestHelpers::pumpFor (2 * TrafficMonitor::updatePeriodMs), true);
        }

        // The order matters: the monitor refers to the recorder and receiver inside osc, so osc is
        // declared before it and destroyed after it.
        OscTestPeer peer;
        OSCInterface osc;
        TrafficMonitor monitor { osc.traffic, osc.receiver };
        int receivePort = 0;
    };
} // namespace

TEST_F (Linked, SentAndReceivedMessagesAppearInOrderWithDirectionPeerTypesAndValues)
{
    monitor.showWindow();
    ASSERT_TRUE (monitor.isWindowOpen());

    osc.sendOscMessage ("DenoiserStrength", 0.25f);
    // Each step waits for its message to arrive before the next one is sent. Sent and received
    // messages take different paths, and without the waits their order in the window could change.
    ASSERT_TRUE (peer.waitForMessages (1));
    peer.sendInt (receivePort, "/quorvel/PreAmpState", 2);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("PreAmpState"); }));
    osc.sendOscMessage ("StatesUpdateRequest");
    peer.sendString (receivePort, "/quorvel/QuorvelerVersion", "2.4 \"beta\"");
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("QuorvelerVersion"); }));
    osc.sendOscMessage ("SwitchLineLevelModeAfterRestart", 0);

    ASSERT_TRUE (waitForShown (5));
    // Joined into one text, so a failure prints the rows line by line. The quotes inside the
    // version come out escaped.
    EXPECT_EQ (shownRows().joinIntoString ("\n"), juce::StringArray ({ "to device /quorvel/DenoiserStrength f 0.25",
                                                 "from device /quorvel/PreAmpState i 2",
                                                 "to device /quorvel/StatesUpdateRequest",
                                                 "from device /quorvel/QuorvelerVersion s \"2.4 \\\"beta\\\"\"",
                                                 "to device /quorvel/SwitchLineLevelModeAfterRestart i 0" }).joinIntoString ("\n"));

    EXPECT_EQ (rows().getShown (0).peer, "127.0.0.1:" + juce::String (peer.getPort()));
    EXPECT_EQ (rows().getShown (1).peer, "127.0.0.1:" + juce::String (peer.getPort()));
    EXPECT_LE (rows().getShown (0).time, rows().getShown (4).time);

    ASSERT_TRUE (settle());
    // Sent 4 is the connect's message plus the three sent above.
    EXPECT_EQ (view().countersLabel.getText(), "Sent 4   Received 2   Delivered 2   Coalesced 0   Dropped 0");
}

TEST_F (Linked, ForeignMalformedBundledAndUnsupportedDatagramsAppearAsDroppedWithTheirReason)
{
    // The test needs a second loopback address as the sender, or nothing would count as foreign.
    if (TestHelpers::runningUnderWine())
        GTEST_SKIP() << TestHelpers::wineSendsFromOneLoopbackAddress;

    monitor.showWindow();

    RawSender foreign ("127.0.0.2");
    // Its port is not the peer's, yet its datagrams are not foreign: the address decides, not the
    // port.
    RawSender device ("127.0.0.1");
    ASSERT_TRUE (foreign.bound && device.bound);

    // The message itself is well formed, so the sender is the one reason to drop it. The wait
    // after each datagram fixes the order of the rows, as they come from different sockets.
    foreign.send (receivePort, withInt (padded (padded ({}, "/quorvel/PreAmpState"), ",i"), 2));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().foreign == 1; }));
    // Six bytes cannot be an OSC packet, whose size is a multiple of four.
    device.send (receivePort, { 0xde, 0xad, 0xbe, 0xef, 0x00, 0x01 });
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().malformed == 1; }));
    // The 56 bytes in the expected row: 8 for "#bundle" with its zero, 8 for the time tag, 4 for
    // the message size and 36 for the message (28 address, 4 type, 4 float).
    ASSERT_TRUE (sendBundle (receivePort, "/quorvel/DenoiserStrength", 0.75f));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().bundles == 1; }));
    // Type h is a 64-bit integer, built here from a high word 0 and a low word 7. The size is 24
    // for the address, 4 for the type and 8 for the value, which makes the 36 bytes in the
    // expected row.
    device.send (receivePort, withInt (withInt (padded (padded ({}, "/quorvel/HardwareGain"), ",h"), 0), 7));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().unsupported == 1; }));
    peer.sendFloat (receivePort, "/quorvel/DenoiserStrength", 0.5f);

    ASSERT_TRUE (settle());
    ASSERT_TRUE (waitForShown (5));
    EXPECT_EQ (shownRows().joinIntoString ("\n"), juce::StringArray ({ "dropped /quorvel/PreAmpState i 2 foreign sender",
                                                 "dropped 6 bytes: de ad be ef 00 01 malformed",
                                                 "dropped #bundle 56 bytes bundle",
                                                 "dropped /quorvel/HardwareGain h 36 bytes unsupported type",
                                                 "from device /quorvel/DenoiserStrength f 0.5" }).joinIntoString ("\n"));
    EXPECT_TRUE (rows().getShown (0).peer.startsWith ("127.0.0.2:"));
    EXPECT_EQ (rows().getShown (0).peer, "127.0.0.2:" + juce::String (foreign.socket.getBoundPort()));
    EXPECT_EQ (rows().getShown (1).peer, "127.0.0.1:" + juce::String (device.socket.getBoundPort()));

    // Sent 1 is the connect's message. The five received are the four dropped ones and the float
    // that was delivered.
    EXPECT_EQ (view().countersLabel.getText(), "Sent 1   Received 5   Delivered 1   Coalesced 0   Dropped 4");
    EXPECT_EQ (view().dropsLabel.getText(),
               "Dropped by reason:   foreign sender 1   malformed 1   bundle 1   unsupported type 1   queue full 0"
               "   unknown name beyond limit 0");
}

TEST_F (Linked, NothingIsRecordedWhileTheWindowIsClosedAndClosingLeavesTheLinkAlone)
{
    osc.sendOscMessage ("StatesUpdateRequest");
    peer.sendInt (receivePort, "/quorvel/PreAmpState", 1);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("PreAmpState"); }));
    EXPECT_FALSE (osc.traffic.isRecording());
    // take() hands over what was recorded and empties the recorder. Nothing was kept, so the
    // window opened below has no earlier rows to show.
    EXPECT_TRUE (osc.traffic.take().events.empty());

    monitor.showWindow();
    EXPECT_EQ (rows().getNumShown(), 0);
    EXPECT_TRUE (osc.traffic.isRecording());
    // The counters went on all the same (the first send is the connect's).
    EXPECT_EQ (view().countersLabel.getText(), "Sent 2   Received 1   Delivered 1   Coalesced 0   Dropped 0");

    monitor.window->closeButtonPressed();
    EXPECT_FALSE (monitor.isWindowOpen());
    EXPECT_FALSE (osc.traffic.isRecording());
    // Closing the window must not touch either port of the link.
    EXPECT_EQ (osc.receiverPort, receivePort);
    EXPECT_EQ (osc.senderPort, peer.getPort());

    osc.sendOscMessage ("StatesUpdateRequest");
    peer.sendInt (receivePort, "/quorvel/PreAmpState", 2);
    // Two in all: the request sent before the window opened and the one just sent.
    ASSERT_TRUE (peer.waitForMessages (2));
    // Waits for the value 2, as the property has existed since the first message and hasProperty()
    // would pass at once.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (int) osc.quorvelStates["PreAmpState"] == 2; }));
    EXPECT_TRUE (osc.traffic.take().events.empty());
}

TEST_F (Linked, PauseClearFilterAndTheMeterSwitchDoWhatTheySay)
{
    monitor.showWindow();

    peer.sendInt (receivePort, "/quorvel/SpeechDetected", 1);
    peer.sendFloat (receivePort, "/quorvel/HardwareGain", 3.0f);
    peer.sendInt (receivePort, "/quorvel/ClippingDetected", 0);
    peer.sendFloat (receivePort, "/quorvel/DenoiserStrength", 0.5f);
    // The four reports have to be in before the send below, so that the sent row is the last one.
    ASSERT_TRUE (waitForShown (4));
    osc.sendOscMessage ("DenoiserStrength", 0.5f);
    ASSERT_TRUE (waitForShown (5));

    // The meter switch hides the three meter reports and nothing else.
    view().hideMetersToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (shownRows().joinIntoString ("\n"), juce::StringArray ({ "from device /quorvel/DenoiserStrength f 0.5",
                                                 "to device /quorvel/DenoiserStrength f 0.5" }).joinIntoString ("\n"));
    view().hideMetersToggle.setToggleState (false, juce::sendNotificationSync);
    // All five are back: the switch hides rows but does not delete them.
    EXPECT_EQ (rows().getNumShown(), 5);

    // The filter keeps addresses that contain its text, in any letter case.
    view().filterEditor.setText ("gain", true);
    // The filter is applied a little after the text changes, hence the wait. HardwareGain is the
    // one address of the five with "gain" in it.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return rows().getNumShown() == 1; }));
    EXPECT_EQ (shownRows().joinIntoString ("\n"), juce::StringArray ({ "from device /quorvel/HardwareGain f 3" }).joinIntoString ("\n"));
    view().filterEditor.setText ({}, true);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return rows().getNumShown() == 5; }));

    // Paused: the rows stand still while the counters go on.
    view().pauseButton.triggerClick();
    // triggerClick() acts later, through the message loop. The pause has to be in force before the
    // next message is sent, or its row would still be added.
    TestHelpers::pumpUntil ([&] { return view().pauseButton.getToggleState(); });
    ASSERT_TRUE (rows().isPaused());
    peer.sendFloat (receivePort, "/quorvel/LowCutFrequencyInHz", 120.0f);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return view().countersLabel.getText().contains ("Received 5"); }));
    // Gives the window further updates in which a row added in spite of the pause would show up.
    ASSERT_TRUE (settle());
    EXPECT_EQ (rows().getNumShown(), 5);

    // Resumed: what came meanwhile follows.
    view().pauseButton.triggerClick();
    ASSERT_TRUE (waitForShown (6));
    EXPECT_EQ (shownRows()[5], "from device /quorvel/LowCutFrequencyInHz f 120");

    view().clearButton.triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return rows().getNumShown() == 0; }));
    EXPECT_EQ (view().table.getNumRows(), 0);
    // Clear empties the rows but leaves the counters: four reports and the one that came during
    // the pause.
    EXPECT_TRUE (view().countersLabel.getText().contains ("Received 5"));
}

TEST_F (Linked, SaveWritesExactlyTheShownRowsAndCtrlCCopiesTheSelectedOnes)
{
    monitor.showWindow();

    for (int i = 0; i < 3; ++i)
    {
        osc.sendOscMessage ("AudioRecorderButton", i);
        peer.sendInt (receivePort, "/quorvel/AudioRecorderStatus", i);
        peer.sendInt (receivePort, "/quorvel/SpeechDetected", i % 2);
        // Each round waits for its own status value, so a later one cannot supersede it. The check
        // for the property is needed because a missing one reads as 0, which is the value of the
        // first round.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&]
        {
            return osc.quorvelStates.hasProperty ("AudioRecorderStatus") && (int) osc.quorvelStates["AudioRecorderStatus"] == i;
        }));
    }

    ASSERT_TRUE (settle());
    // Three rounds of three rows: the button, the status and the speech report. The filter then
    // keeps the first two of each round, six in all.
    ASSERT_TRUE (waitForShown (9));
    view().filterEditor.setText ("Recorder", true);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return rows().getNumShown() == 6; }));

    juce::StringArray shownLines;

    // Taken before the save starts, as more matching traffic follows while the dialog is open.
    for (int i = 0; i < rows().getNumShown(); ++i)
        shownLines.add (rows().getShown (i).toLine());

    // The save dialog is answered by the test, after more traffic has arrived.
    FileDialog::Result answer;
    FileDialog::Request asked;
    // Stands in for the real dialog: it keeps the request and the callback, so the test can choose
    // the moment of the answer.
    view().launchFileDialog = [&] (const FileDialog::Request& request, FileDialog::Result onResult)
    {
        asked = request;
        answer = std::move (onResult);
    };

    view().saveButton.triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return answer != nullptr; }));
    EXPECT_EQ (asked.flags, TrafficComponent::saveDialogFlags);

    // Traffic that arrives while the dialog is open is not part of what was shown.
    peer.sendInt (receivePort, "/quorvel/AudioRecorderStatus", 9);
    // The late row does appear in the window, which makes seven. The file must still hold the six
    // from the moment of the click.
    ASSERT_TRUE (waitForShown (7));

    const juce::TemporaryFile target (".txt");
    answer (target.getFile());

    EXPECT_EQ (target.getFile().loadFileAsString(), shownLines.joinIntoString ("\n") + "\n");
    EXPECT_TRUE (view().saveResultLabel.getText().startsWith ("Saved 6 rows"));

    // Arrow keys move through the table; Ctrl+C copies the selected rows. Keys go
    // in where the window system puts them: the window's peer, to the focused table.
    auto* windowPeer = monitor.window->getPeer();
    ASSERT_NE (windowPeer, nullptr);
    view().table.grabKeyboardFocus();
    // From row 0, the down key moves the selection to row 1, and shift with down extends it to
    // rows 1 and 2. Those are the two lines expected on the clipboard.
    view().table.selectRow (0);
    windowPeer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (view().table.getSelectedRow(), 1);
    windowPeer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (view().table.getNumSelectedRows(), 2);

    // Clears the clipboard, so text left from before cannot pass for the copied rows.
    juce::SystemClipboard::copyTextToClipboard ({});
    windowPeer->handleKeyPress (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), shownLines[1] + "\n" + shownLines[2] + "\n");
}

TEST_F (Linked, AFloodWithTheWindowOpenKeepsTheRowCapAndBoundedBuffers)
{
    monitor.showWindow();

    constexpr int flood = 6000;

    // More messages than the window keeps rows, spread over 50 repeating names, so the number of
    // messages grows but not the number of states.
    for (int i = 0; i < flood; ++i)
        peer.sendInt (receivePort, "/quorvel/Flood" + juce::String (i % 50), i);

    // A name of its own, sent last: once it is in the state tree, the receiver has got to the end
    // of the flood.
    peer.sendInt (receivePort, "/quorvel/Last", 1);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("Last"); }, 20000));
    ASSERT_TRUE (settle());

    EXPECT_EQ (rows().getNumKept(), TrafficRows::maxRows);
    EXPECT_EQ (rows().getNumShown(), (int) TrafficRows::maxRows);
    // The newest row is the last one, so the cap discards rows from the front.
    EXPECT_EQ (rows().getShown ((int) TrafficRows::maxRows - 1).address, "/quorvel/Last");
    EXPECT_EQ (view().table.getNumRows(), (int) TrafficRows::maxRows);

    // For the window alone the recorder keeps no more than the window shows,
    // however long nobody takes; the window says how many it never showed.
    for (int i = 0; i < (int) TrafficRows::maxRows + 100; ++i)
        osc.sendOscMessage ("Flood", i);

    // No message loop runs between the sends and this call, so the window's own update cannot take
    // events first. Of maxRows + 100 events the oldest 100 are lost, and the last value is maxRows
    // + 99 because i starts at 0.
    auto taken = osc.traffic.take();
    EXPECT_EQ (taken.events.size(), TrafficRows::maxRows);
    EXPECT_EQ (taken.lost, 100u);
    EXPECT_EQ (taken.events.back().values, juce::String ((int) TrafficRows::maxRows + 99));

    // The flood may already have left rows unshown, so the check is on the increase.
    const auto skippedBefore = rows().getSkipped();
    // take() has emptied the recorder, so the test passes the events and the loss on to the window
    // by hand, and then sets the counters to refresh the label.
    view().addEvents (std::move (taken.events), taken.lost);
    view().setCounters ({});
    EXPECT_EQ (rows().getSkipped(), skippedBefore + 100);
    EXPECT_TRUE (view().countersLabel.getText().endsWith ("   Not shown " + juce::String ((juce::int64) rows().getSkipped())))
        << view().countersLabel.getText();
    EXPECT_EQ (rows().getShown ((int) TrafficRows::maxRows - 1).values, juce::String ((int) TrafficRows::maxRows + 99));

    // A log takes everything the ring holds, however long nobody takes.
    juce::TemporaryFile logFile (".log");
    juce::String error;
    // With a log attached, the recorder's bound goes up from maxRows to its full capacity.
    monitor.setLogFile (TrafficLogFile::open (logFile.getFile(), error));
    ASSERT_TRUE (error.isEmpty()) << error;

    for (int i = 0; i < (int) TrafficRecorder::capacity + 100; ++i)
        osc.sendOscMessage ("Flood", i);

    taken = osc.traffic.take();
    // The same sum as before with the larger bound: capacity + 100 sent, the oldest 100 lost, the
    // last value capacity + 99.
    EXPECT_EQ (taken.events.size(), TrafficRecorder::capacity);
    EXPECT_EQ (taken.lost, 100u);
    EXPECT_EQ (taken.events.back().values, juce::String ((int) TrafficRecorder::capacity + 99));
    // Detaches the log while its temporary file still exists: logFile goes at the end of this
    // test, before the monitor in the fixture.
    monitor.setLogFile (nullptr);
}
