/*
 * Drives an OSCInterface over loopback against a peer that plays the device. Many tests start from
 * LinkedInterface, which opens the sender before the receiver, because connecting the receiver
 * sends the computer's address through that sender. Datagrams are read and counted on the
 * receiver's own thread, but they reach the state tree only while the message loop is pumped.
 * Tests that want a backlog therefore poll the statistics without pumping, and tests that want
 * stored states pump until these appear. Counters such as foreign, malformed and overflow show why
 * a datagram changed nothing.
 */
#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "link/DeviceMessageStore.h"
#include "link/OSCInterface.h"

#include <gtest/gtest.h>

namespace
{
    // The codes the interface reports (it shows nothing itself).
    struct ReportedErrors
    {
        explicit ReportedErrors (OSCInterface& osc)
        {
            // The callback holds this object's address, so the object must stay in place for as
            // long as the interface can report.
            osc.onError = [this] (ErrorCode code) { codes.push_back (code); };
        }

        std::vector<ErrorCode> codes;
    };

    // A raw UDP socket on a chosen loopback address, to send what a device (or anyone else) might.
    struct RawSender
    {
        explicit RawSender (const juce::String& bindAddress)
        {
            // Port 0 lets the system choose a free port; what matters to the receiver is the
            // address the datagrams come from.
            bound = socket.bindToPort (0, bindAddress);
        }

        void send (int port, const std::vector<juce::uint8>& bytes)
        {
            socket.write ("127.0.0.1", port, bytes.data(), (int) bytes.size());
        }

        juce::DatagramSocket socket { false };
        bool bound = false;
    };

    // Builds one int32 message by hand: the address, the type tag ",i" and the value, each filling
    // whole groups of four bytes. "/a" becomes '/', 'a', 0, 0.
    std::vector<juce::uint8> oscMessage (const std::string& address, juce::int32 value)
    {
        std::vector<juce::uint8> out;
        auto pad = [&] (const std::string& s)
        {
            out.insert (out.end(), s.begin(), s.end());
            // The closing zero comes before the padding, so a text of exactly four characters
            // takes eight bytes. Testing the size of the whole buffer works because every part
            // starts on a multiple of four.
            out.push_back (0);
            while (out.size() % 4 != 0)
                out.push_back (0);
        };
        pad (address);
        pad (",i");
        // Highest byte first, as OSC wants it. Going through uint32 keeps the bit pattern of
        // negative values, so -1 is sent as four 0xff bytes.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((juce::uint8) ((juce::uint32) value >> shift));
        return out;
    }

    // Waits without running the message loop (so nothing is delivered meanwhile)
    // until the receiver's thread has read this many datagrams in all. A sender
    // that waits for it between batches never overflows the socket.
    bool waitUntilRead (OSCInterface& osc, juce::uint64 datagrams)
    {
        // Gives up after 20000 sleeps of a millisecond, so a lost datagram fails the test after
        // some twenty seconds instead of hanging it.
        for (int i = 0; i < 20000; ++i)
        {
            if (osc.receiver.getStatistics().datagrams >= datagrams)
                return true;

            juce::Thread::sleep (1);
        }

        return false;
    }

    // An OSC interface linked to a liblo peer on loopback, as after a successful connect.
    struct LinkedInterface
    {
        LinkedInterface()
        {
            // EXPECT is used because the ASSERT macros return from the function, which a
            // constructor does not allow; after a failure the test body still runs.
            EXPECT_EQ (osc.connectSender ("127.0.0.1", peer.getPort()), SUCCESS);
            receivePort = TestHelpers::connectReceiverOnFreePort (osc, " 127.0.0.1 ");
            EXPECT_NE (receivePort, 0);
            // Connecting the receiver has sent the peer one message with the computer's address.
            // It is awaited and then cleared, so that each test counts its own messages from zero.
            EXPECT_TRUE (peer.waitForMessages (1));
            peer.clear();
        }

        // Declared before the interface and so destroyed after it: the peer is there until the
        // interface is gone.
        OscTestPeer peer;
        OSCInterface osc;
        int receivePort = 0;
    };
} // namespace

TEST (OSCInterface, StartsClosedWithAnEmptyDeviceStateTree)
{
    OSCInterface osc;
    // -1 stands for a closed direction, in both port members.
    EXPECT_EQ (osc.senderPort, -1);
    EXPECT_EQ (osc.receiverPort, -1);
    EXPECT_EQ (osc.isConnected.load(), 0);
    EXPECT_FALSE (osc.messageReceived);
    EXPECT_EQ (osc.addressPrefix, "/quorvel/");
    EXPECT_TRUE (osc.quorvelStates.hasType ("QuorvelStates"));
    EXPECT_EQ (osc.quorvelStates.getNumProperties(), 0);
}

TEST (OSCInterface, PortChecksLeaveTheDirectionAsItWas)
{
    OSCInterface osc;

    for (int port : { 0, -1, 65536, 100000 })
    {
        SCOPED_TRACE (port);
        EXPECT_EQ (osc.connectSender ("127.0.0.1", port), INVALID_OSC_PORT);
        EXPECT_EQ (osc.senderPort, -1);
        // No sender is open here, yet the answer is the port error and not OSC_SEND_FAILED: the
        // port is checked before anything is sent.
        EXPECT_EQ (osc.connectReceiver ("127.0.0.1", port), INVALID_OSC_PORT);
        EXPECT_EQ (osc.receiverPort, -1);
    }

    OscTestPeer peer;
    ASSERT_EQ (osc.connectSender ("127.0.0.1", peer.getPort()), SUCCESS);
    EXPECT_EQ (osc.connectSender ("127.0.0.1", 65536), INVALID_OSC_PORT);
    // A refused port does not close or replace the sender that was already open.
    EXPECT_EQ (osc.senderPort, peer.getPort());

    // The lowest and the highest valid port. Nothing has to listen there, since opening a UDP
    // sender involves no handshake.
    EXPECT_EQ (osc.connectSender ("127.0.0.1", 1), SUCCESS);
    EXPECT_EQ (osc.connectSender ("127.0.0.1", 65535), SUCCESS);
    EXPECT_EQ (osc.senderPort, 65535);
}

TEST (OSCInterface, OnlyNumericIPv4DeviceAddressesOpenTheSender)
{
    OSCInterface osc;

    // Which texts are addresses is Ipv4Address's table.
    for (auto host : { "", "quorvel.local", "256.1.1.1" })
    {
        SCOPED_TRACE (host);
        EXPECT_EQ (osc.connectSender (host, 9003), OSC_SENDER_CONNECT_FAILED);
        EXPECT_EQ (osc.senderPort, -1);
    }

    // Surrounding white space and leading zeros are fine (read as decimal).
    OscTestPeer peer;
    EXPECT_EQ (osc.connectSender (" 127.000.0.01 ", peer.getPort()), SUCCESS);
    // SUCCESS alone would not show how the text was read; only a message that reaches the peer
    // does.
    osc.sendOscMessage ("Ping");
    EXPECT_TRUE (peer.waitForMessages (1));
}

TEST (OSCInterface, SendWithoutSenderReportsNotConnectedAndSendsNothing)
{
    OSCInterface osc;
    ReportedErrors errors (osc);
    // The send functions return true on failure, and each failed call reports its code once.
    EXPECT_TRUE (osc.sendOscMessage ("StatesUpdateRequest"));
    EXPECT_TRUE (osc.sendOscMessage ("DenoiserStrength", 0.5f));
    EXPECT_EQ (errors.codes, (std::vector<ErrorCode> { OSC_SENDER_NOT_CONNECTED, OSC_SENDER_NOT_CONNECTED }));

    // Receiving needs a connected sender: the device must first be told where to send.
    EXPECT_EQ (osc.connectReceiver ("127.0.0.1", 9005), OSC_SEND_FAILED);
    EXPECT_EQ (osc.receiverPort, -1);
}

TEST (OSCInterface, SendsEachArgumentKindToPrefixedAddresses)
{
    LinkedInterface link;
    auto& osc = link.osc;
    ReportedErrors errors (osc);

    // The argument's type picks the OSC type tag: none, f, i or s. 0.25 is exact in a float, so
    // its text needs no rounding.
    EXPECT_FALSE (osc.sendOscMessage ("StatesUpdateRequest"));
    EXPECT_FALSE (osc.sendOscMessage ("DenoiserStrength", 0.25f));
    EXPECT_FALSE (osc.sendOscMessage ("IntCodedGraphicEqBandGain", -503));
    EXPECT_FALSE (osc.sendOscMessage ("SetStaticQuorvelIp", juce::String ("10.0.0.9/24")));
    ASSERT_TRUE (link.peer.waitForMessages (4));

    const auto messages = link.peer.getMessages();
    EXPECT_EQ (OscTestPeer::describe (messages[0]), "/quorvel/StatesUpdateRequest ");
    EXPECT_EQ (OscTestPeer::describe (messages[1]), "/quorvel/DenoiserStrength f 0.25");
    EXPECT_EQ (OscTestPeer::describe (messages[2]), "/quorvel/IntCodedGraphicEqBandGain i -503");
    EXPECT_EQ (OscTestPeer::describe (messages[3]), "/quorvel/SetStaticQuorvelIp s 10.0.0.9/24");
    EXPECT_TRUE (errors.codes.empty());
}

TEST (OSCInterface, ConnectReceiverTellsTheDeviceTheTrimmedComputerAddress)
{
    OscTestPeer peer;
    OSCInterface osc;
    ASSERT_EQ (osc.connectSender ("127.0.0.1", peer.getPort()), SUCCESS);
    // The spaces and the tab around the address must be gone from the text the peer gets.
    const auto port = TestHelpers::connectReceiverOnFreePort (osc, "  127.0.0.1\t");
    ASSERT_NE (port, 0);
    EXPECT_EQ (osc.receiverPort, port);

    ASSERT_TRUE (peer.waitForMessages (1));
    EXPECT_EQ (OscTestPeer::describe (peer.getMessages()[0]), "/quorvel/OscHostIpAddress s 127.0.0.1");

    EXPECT_EQ (osc.disconnectReceiver(), SUCCESS);
    EXPECT_EQ (osc.receiverPort, -1);
    EXPECT_EQ (osc.disconnectSender(), SUCCESS);
    EXPECT_EQ (osc.senderPort, -1);

    // The port is free again.
    juce::DatagramSocket probe;
    // Binding works only if disconnectReceiver has really given up the socket, not just reset
    // receiverPort.
    EXPECT_TRUE (probe.bindToPort (port));
}

TEST (OSCInterface, SingleAndBulkSendsAreTypedByTheStoredValue)
{
    LinkedInterface link;
    auto& osc = link.osc;

    // The stored type decides the tag, not the look of the value: the double 2.0 goes out as f,
    // the int 1 as i, and the text "2" stays s.
    juce::ValueTree tree ("GuiComponents");
    tree.setProperty ("SetStaticQuorvelIp", "10.0.0.1", nullptr);
    tree.setProperty ("ApplyPreAmpState", 2.0, nullptr);
    tree.setProperty ("OscHostIpAddress", "127.0.0.1", nullptr);
    tree.setProperty ("ApplyPhantomPowerState", 1, nullptr);
    tree.setProperty ("StatesUpdateRequest", 1, nullptr);
    tree.setProperty ("ApplyOutputPadGainMultiplier", "2", nullptr);
    tree.setProperty ("UpdateQuorvelerStates", 1, nullptr);
    tree.setProperty ("Flag", true, nullptr);

    // Five calls, two messages: a missing property, a bool and an invalid tree send nothing.
    osc.sendSingleValueTreePropertyAsOscMessage (tree, "ApplyPreAmpState");
    osc.sendSingleValueTreePropertyAsOscMessage (tree, "ApplyOutputPadGainMultiplier");
    osc.sendSingleValueTreePropertyAsOscMessage (tree, "Missing");
    osc.sendSingleValueTreePropertyAsOscMessage (tree, "Flag");
    osc.sendSingleValueTreePropertyAsOscMessage (juce::ValueTree(), "ApplyPreAmpState");
    ASSERT_TRUE (link.peer.waitForMessages (2));
    // Listening on after the second message gives an unwanted third one time to arrive; otherwise
    // the count below could pass too early.
    link.peer.collectFor (100);
    auto messages = link.peer.getMessages();
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (OscTestPeer::describe (messages[0]), "/quorvel/ApplyPreAmpState f 2.0");
    EXPECT_EQ (OscTestPeer::describe (messages[1]), "/quorvel/ApplyOutputPadGainMultiplier s 2");

    link.peer.clear();
    // Three of the eight properties go out, in the order they were set. The two addresses,
    // StatesUpdateRequest and UpdateQuorvelerStates are left out although each can be sent by
    // other means, and the bool is skipped as before.
    osc.sendValueTreePropertiesAsOscMessages (tree);
    osc.sendValueTreePropertiesAsOscMessages (juce::ValueTree());
    ASSERT_TRUE (link.peer.waitForMessages (3));
    link.peer.collectFor (100);
    messages = link.peer.getMessages();
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_EQ (OscTestPeer::describe (messages[0]), "/quorvel/ApplyPreAmpState f 2.0");
    EXPECT_EQ (OscTestPeer::describe (messages[1]), "/quorvel/ApplyPhantomPowerState i 1");
    EXPECT_EQ (OscTestPeer::describe (messages[2]), "/quorvel/ApplyOutputPadGainMultiplier s 2");
}

TEST (OSCInterface, ReceivedMessagesBecomeDeviceStates)
{
    OSCInterface osc;
    auto& states = osc.quorvelStates;

    struct Case
    {
        juce::OSCMessage message;
        // Whether the message counts as a sign of life, which is separate from whether it stores
        // something.
        bool alive;
        const char* name;
        // A void value means that the tree must stay as it was.
        juce::var expected;
    };

    auto make = [] (const char* address) { return juce::OSCMessage (juce::OSCAddressPattern (address)); };
    auto withArg = [] (juce::OSCMessage m, juce::OSCArgument a) { m.addArgument (a); return m; };

    // The cases share one tree and run in order: DenoiserStrength is first stored as a double,
    // then replaced by an int, and the last case must leave that int alone. A blob or a missing
    // argument still counts as life; a wrong prefix, even one that differs only in case, does not.
    const Case cases[] = {
        { withArg (make ("/quorvel/DenoiserStrength"), juce::OSCArgument (0.25f)), true, "DenoiserStrength", 0.25 },
        { withArg (make ("/quorvel/DenoiserStrength"), juce::OSCArgument ((juce::int32) 1)), true, "DenoiserStrength", 1 },
        { withArg (make ("/quorvel/QuorvelerVersion"), juce::OSCArgument (juce::String ("1.4"))), true, "QuorvelerVersion", "1.4" },
        { withArg (make ("/quorvel/NotKnownYet"), juce::OSCArgument (2.5f)), true, "NotKnownYet", 2.5 },
        { withArg (make ("/quorvel/Blob"), juce::OSCArgument (juce::MemoryBlock (4, true))), true, "Blob", {} },
        { make ("/quorvel/NoArgument"), true, "NoArgument", {} },
        { withArg (make ("/Quorvel/WrongCase"), juce::OSCArgument (1.0f)), false, "WrongCase", {} },
        { withArg (make ("/other/DenoiserStrength"), juce::OSCArgument (9.0f)), false, "DenoiserStrength", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message.getAddressPattern().toString());
        // A ValueTree is a handle to shared data, so only a real copy keeps the earlier state for
        // the comparison.
        const auto before = states.createCopy();
        // Reset by hand, or the true left by an earlier case would hide a message that was not
        // noticed.
        osc.messageReceived = false;
        // The handler is called directly, so neither a socket nor the check of the sender's
        // address takes part.
        osc.oscMessageReceived (c.message);
        EXPECT_EQ (osc.messageReceived, c.alive);

        if (c.expected.isVoid())
        {
            // Nothing stored, under that name or any other.
            EXPECT_TRUE (states.isEquivalentTo (before));
        }
        else
        {
            EXPECT_EQ (states[c.name], c.expected);
            // juce::var treats 1 and 1.0 as equal, so the stored type needs checks of its own.
            EXPECT_EQ (states[c.name].isDouble(), c.expected.isDouble());
            EXPECT_EQ (states[c.name].isInt(), c.expected.isInt());
        }
    }

    // Bundles, and the messages in them, are ignored.
    juce::OSCBundle bundle;
    // Outside a bundle this message would be stored, so the bundle alone is the reason it is
    // ignored.
    bundle.addElement (withArg (make ("/quorvel/InBundle"), juce::OSCArgument (1.0f)));
    osc.messageReceived = false;
    osc.oscBundleReceived (bundle);
    EXPECT_FALSE (osc.messageReceived);
    EXPECT_FALSE (states.hasProperty ("InBundle"));
}

TEST (OSCInterface, DeviceMessagesArriveOnTheMessageThread)
{
    LinkedInterface link;
    auto& osc = link.osc;

    link.peer.sendFloat (link.receivePort, "/quorvel/DenoiserStrength", 0.25f);
    link.peer.sendInt (link.receivePort, "/quorvel/PreAmpState", 2);
    link.peer.sendString (link.receivePort, "/quorvel/GraphicEqGains", "1,2,3");
    link.peer.sendNoArgs (link.receivePort, "/quorvel/");

    // GraphicEqGains is the last of the three stored names to be sent, so its arrival is taken to
    // mean that the other two are in the tree.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("GraphicEqGains"); }));
    EXPECT_TRUE (osc.messageReceived);
    EXPECT_EQ (osc.quorvelStates["DenoiserStrength"], juce::var (0.25));
    EXPECT_TRUE (osc.quorvelStates["DenoiserStrength"].isDouble());
    EXPECT_EQ (osc.quorvelStates["PreAmpState"], juce::var (2));
    EXPECT_TRUE (osc.quorvelStates["PreAmpState"].isInt());
    EXPECT_EQ (osc.quorvelStates["GraphicEqGains"], juce::var ("1,2,3"));

    // "/quorvel/" alone is a sign of life that stores nothing.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().delivered >= 4; }));
    // The fourth message leaves no property to wait for; the delivery count above shows that it
    // has been handled before its absence is checked.
    EXPECT_EQ (osc.quorvelStates.getNumProperties(), 3);
}

TEST (OSCInterface, DatagramsFromAnyOtherAddressChangeNothing)
{
    if (TestHelpers::runningUnderWine())
        GTEST_SKIP() << TestHelpers::wineSendsFromOneLoopbackAddress;

    LinkedInterface link;
    auto& osc = link.osc;

    RawSender foreign ("127.0.0.2");
    ASSERT_TRUE (foreign.bound);
    foreign.send (link.receivePort, oscMessage ("/quorvel/PreAmpState", 2));
    // The foreign count proves that the datagram was read and refused, not merely late. The extra
    // pumping then gives a wrong delivery the chance to show itself.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().foreign == 1; }));
    TestHelpers::pumpFor (50);

    EXPECT_FALSE (osc.messageReceived);
    EXPECT_EQ (osc.quorvelStates.getNumProperties(), 0);

    // The same datagram from the device's address is taken.
    RawSender device ("127.0.0.1");
    device.send (link.receivePort, oscMessage ("/quorvel/PreAmpState", 2));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("PreAmpState"); }));
    EXPECT_TRUE (osc.messageReceived);

    // Once the sender is closed, nothing is accepted any more.
    osc.disconnectSender();
    osc.messageReceived = false;
    device.send (link.receivePort, oscMessage ("/quorvel/PreAmpState", 1));
    // The receiving socket is still open, but with the sender closed even the device's own address
    // counts as foreign, which makes this the second one.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().foreign == 2; }));
    TestHelpers::pumpFor (50);
    EXPECT_FALSE (osc.messageReceived);
    EXPECT_EQ (osc.quorvelStates["PreAmpState"], juce::var (2));
}

TEST (OSCInterface, MalformedDatagramsFromTheDeviceChangeNothing)
{
    LinkedInterface link;
    auto& osc = link.osc;
    RawSender device ("127.0.0.1");

    // Each one breaks off or contradicts itself somewhere else: an address without its closing
    // zero, no type tags, an int without its value, or a blob that announces more bytes than
    // follow.
    const std::vector<std::vector<juce::uint8>> garbage = {
        { '/' },
        { '/', 'q', 'u', 'o' },
        { '/', 'a', 0, 0 },
        { '/', 'a', 0, 0, ',', 'i', 0, 0 },
        { '/', 'a', 0, 0, ',', 'b', 0, 0, 0, 0, 1, 0 },
        { '/', 'a', 0, 0, ',', 'b', 0, 0, 0xff, 0xff, 0xff, 0xf0 },
        { 0xde, 0xad, 0xbe, 0xef },
    };

    for (const auto& datagram : garbage)
        device.send (link.receivePort, datagram);

    // Reaching the full count shows that every datagram arrived and was rejected by the parser, so
    // none passed the test by getting lost.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().malformed == garbage.size(); }));
    TestHelpers::pumpFor (50);
    EXPECT_FALSE (osc.messageReceived);
    EXPECT_EQ (osc.quorvelStates.getNumProperties(), 0);

    // The link still works afterwards.
    device.send (link.receivePort, oscMessage ("/quorvel/PreAmpState", 1));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("PreAmpState"); }));
}

TEST (OSCInterface, APortInUseCannotBeBoundASecondTime)
{
    LinkedInterface first;

    OscTestPeer peer;
    OSCInterface second;
    // The second interface needs a working sender of its own, or connectReceiver would fail with
    // OSC_SEND_FAILED and say nothing about the port.
    ASSERT_EQ (second.connectSender ("127.0.0.1", peer.getPort()), SUCCESS);
    EXPECT_EQ (second.connectReceiver ("127.0.0.1", first.receivePort), OSC_RECEIVER_CONNECT_FAILED);
    EXPECT_EQ (second.receiverPort, -1);

    // Nor a port that another OSC tool holds.
    EXPECT_EQ (second.connectReceiver ("127.0.0.1", peer.getPort()), OSC_RECEIVER_CONNECT_FAILED);

    // The first link keeps receiving.
    first.peer.sendInt (first.receivePort, "/quorvel/PreAmpState", 0);
    // The value sent is 0, so the test asks whether the property exists, not what it holds.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return first.osc.quorvelStates.hasProperty ("PreAmpState"); }));
}

TEST (OSCInterface, ReceiveBufferIsEnlarged)
{
    LinkedInterface link;
    const auto granted = link.osc.receiver.getReceiveBufferSize();

   #if JUCE_LINUX
    // Linux grants at most twice its rmem_max.
    const auto limit = juce::File ("/proc/sys/net/core/rmem_max").loadFileAsString().getIntValue() * 2;
    // The smaller of the two bounds applies: with an rmem_max of 212992 the limit is 425984, below
    // the 1048576 bytes otherwise expected.
    EXPECT_GE (granted, juce::jmin (1024 * 1024, limit));
   #else
    EXPECT_GE (granted, 1024 * 1024);
   #endif
}

TEST (OSCInterface, AFloodKeepsTheLatestValueOfEveryAddress)
{
    LinkedInterface link;
    auto& osc = link.osc;
    const char* names[] = { "/quorvel/HardwareGain", "/quorvel/SpeechDetected", "/quorvel/ClippingDetected" };
    constexpr int rounds = 3000;
    // The counter covers the receiver's whole life, so the waits below count from this value.
    const auto before = osc.receiver.getStatistics().datagrams;

    // Sent without running the message loop, as a device would while the window
    // is busy; in batches the receiver's thread has read before the next, so the
    // socket itself never overflows (what the system drops is out of the program's hands).
    for (int i = 1; i <= rounds; ++i)
    {
        for (auto* name : names)
            link.peer.sendInt (link.receivePort, name, i);

        if (i % 100 == 0)
        {
            // A hundred rounds of three names make 300 datagrams, so at i = 200 the wait is for
            // 600 more than at the start.
            ASSERT_TRUE (waitUntilRead (osc, before + (juce::uint64) (i * 3)));
        }
    }

    // Then one last value per address: each must be what the tree ends with.
    constexpr int last = -1;

    // The rounds send only positive numbers, so -1 cannot be mistaken for a value left over from
    // the flood.
    for (auto* name : names)
        link.peer.sendInt (link.receivePort, name, last);

    ASSERT_TRUE (TestHelpers::pumpUntil ([&]
    {
        // The tree stores names without the prefix: "/quorvel/HardwareGain" is looked up as
        // "HardwareGain". A property not yet there reads as 0 and keeps the loop waiting.
        for (auto* name : names)
            if ((int) osc.quorvelStates[juce::String (name).fromLastOccurrenceOf ("/", false, false)] != last)
                return false;
        return true;
    }, 20000));

    const auto stats = osc.receiver.getStatistics();
    EXPECT_EQ (stats.overflow, 0u);
    // 3000 rounds and the last one, three names each: 9003 messages.
    EXPECT_EQ (stats.accepted, (juce::uint64) (rounds + 1) * 3);
    EXPECT_GT (stats.superseded, 0u);
    // With no overflow, an accepted message has two possible ends: it is delivered, or a newer
    // value of the same address takes its place while it waits.
    EXPECT_EQ (stats.delivered + stats.superseded, stats.accepted);
}

TEST (OSCInterface, MoreAddressesThanCanWaitAreDroppedAndTheLinkGoesOn)
{
    LinkedInterface link;
    auto& osc = link.osc;
    const auto limit = OSCDatagramReceiver::maxWaitingAddresses;
    const auto addresses = limit + 500;
    const auto before = osc.receiver.getStatistics().datagrams;

    // All of them while the message loop does not run, so all would have to wait.
    for (size_t i = 1; i <= addresses; ++i)
    {
        link.peer.sendInt (link.receivePort, "/quorvel/Flood" + juce::String ((int) i), (int) i);

        if (i % 100 == 0 || i == addresses)
        {
            // Waiting does not pump the message loop, so the reader keeps up while nothing is
            // delivered and every new name needs a place of its own.
            ASSERT_TRUE (waitUntilRead (osc, before + i));
        }
    }

    auto stats = osc.receiver.getStatistics();
    // Accepted also counts the messages that then find no room: all limit + 500 are accepted, and
    // 500 of them show up again as overflow.
    EXPECT_EQ (stats.accepted, addresses);
    EXPECT_EQ (stats.overflow, addresses - limit);
    EXPECT_EQ (stats.delivered, 0u);

    // The first ones are delivered and the rest never arrive; once there is room again, what comes next does.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().delivered == limit; }, 20000));
    link.peer.sendInt (link.receivePort, "/quorvel/PreAmpState", 2);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("PreAmpState"); }, 20000));
    stats = osc.receiver.getStatistics();
    EXPECT_EQ (stats.delivered, limit + 1);
    // The names count from 1, so Flood1 up to Flood(limit) found room and this is the first that
    // did not.
    EXPECT_FALSE (osc.quorvelStates.hasProperty ("Flood" + juce::String ((int) limit + 1)));

    // Of those delivered, the tree keeps unknown names only up to its own limit and counts the rest.
    EXPECT_TRUE (osc.quorvelStates.hasProperty ("Flood1"));
    // Two limits apply in turn: the overflowed names never get as far as the tree, so only the
    // delivered ones can be dropped there.
    EXPECT_EQ (stats.unknownNamesDropped, limit - (size_t) DeviceMessageStore::maxUnknownNames);
    // The one more is PreAmpState, a known name that takes no place from the unknown ones.
    EXPECT_EQ (osc.quorvelStates.getNumProperties(), DeviceMessageStore::maxUnknownNames + 1);
}

TEST (OSCInterface, AFloodOfUniqueNamesStopsAtTheLimitAndKnownNamesStillUpdate)
{
    LinkedInterface link;
    auto& osc = link.osc;
    RawSender device ("127.0.0.1");
    constexpr int limit = DeviceMessageStore::maxUnknownNames;
    constexpr int unique = limit + 300;

    // A known name goes first, so that its later update can be checked while the tree is full.
    device.send (link.receivePort, oscMessage ("/quorvel/PreAmpState", 1));

    for (int i = 0; i < unique; ++i)
    {
        device.send (link.receivePort, oscMessage ("/quorvel/Flood" + std::to_string (i), i));

        // A short rest after every hundred sends lets the reading thread keep up, as the socket's
        // buffer could otherwise drop datagrams and the exact counts below would never be reached.
        if (i % 100 == 0)
            juce::Thread::sleep (2);
    }

    // 300 names more than the limit were sent, so exactly 300 must be dropped.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().unknownNamesDropped == unique - limit; }, 10000));

    // Once full, the names already in the tree and every known name still update.
    device.send (link.receivePort, oscMessage ("/quorvel/Flood0", -1));
    device.send (link.receivePort, oscMessage ("/quorvel/PreAmpState", 2));
    device.send (link.receivePort, oscMessage ("/quorvel/LineLevelModeActive", 1));
    device.send (link.receivePort, oscMessage ("/quorvel/OneTooMany", 1));

    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty ("LineLevelModeActive"); }));
    // Only OneTooMany adds to the count, making it 301: Flood0 already has its place and the other
    // two names are known.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return osc.receiver.getStatistics().unknownNamesDropped == unique - limit + 1; }));

    EXPECT_EQ (osc.quorvelStates["Flood0"], juce::var (-1));
    EXPECT_EQ (osc.quorvelStates["PreAmpState"], juce::var (2));
    EXPECT_TRUE (osc.quorvelStates.hasProperty ("Flood" + juce::String (limit - 1)));
    // Counting from 0, the last name that fits is Flood(limit - 1).
    EXPECT_FALSE (osc.quorvelStates.hasProperty ("Flood" + juce::String (limit)));
    EXPECT_FALSE (osc.quorvelStates.hasProperty ("OneTooMany"));
    // The unknown names up to their limit, plus PreAmpState and LineLevelModeActive.
    EXPECT_EQ (osc.quorvelStates.getNumProperties(), limit + 2);
    EXPECT_TRUE (osc.messageReceived); // dropped or not, each message is a sign of life
    EXPECT_EQ (osc.receiver.getStatistics().overflow, 0u);
}
