// The device simulator, driven over the wire by a liblo peer that plays the program.

#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "state/SimulatorStates.h"
#include "state/DeviceSimulatorProcess.h"
#include "state/RunningProcess.h"
#include "link/StateIdentifiers.h"

#include <gtest/gtest.h>
#include <lo/lo.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace
{
    const juce::String prefix { "/quorvel/" };

    // Every state of the device state tree and the OSC type a device sends it
    // with. Asked for when used, never while the program's statics are still
    // being made: the identifiers it is built from may not exist yet then.
    const std::vector<std::pair<juce::Identifier, char>>& deviceStateTypes() { return SimulatorStates::kinds(); }

    using Message = OscTestPeer::Message;

    // The last message of each name (the part after the prefix).
    std::map<juce::String, Message> byName (const std::vector<Message>& messages)
    {
        std::map<juce::String, Message> latest;

        for (const auto& m : messages)
            latest[m.address.fromFirstOccurrenceOf (prefix, false, false)] = m;

        return latest;
    }

    // One line of a log written with --log-times: the simulator's own clock, then the text.
    struct TimedLine
    {
        double ms;
        juce::String text;
    };

    std::vector<TimedLine> timedLog (const juce::String& output)
    {
        std::vector<TimedLine> lines;

        for (const auto& line : juce::StringArray::fromLines (output))
        {
            const auto stamp = line.upToFirstOccurrenceOf (" ", false, false);

            if (stamp.isNotEmpty() && stamp.containsOnly ("0123456789."))
                lines.push_back ({ stamp.getDoubleValue(), line.fromFirstOccurrenceOf (" ", false, false) });
        }

        return lines;
    }

    // A raw UDP socket on 127.0.0.1 that sees every datagram and its sender,
    // for traffic that is not (all) valid OSC.
    struct RawDatagram
    {
        juce::String sender;
        juce::MemoryBlock data;
    };

    std::vector<RawDatagram> readDatagrams (juce::DatagramSocket& socket, size_t count, int timeoutMilliseconds)
    {
        std::vector<RawDatagram> received;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (received.size() < count && juce::Time::getMillisecondCounter() < end)
        {
            if (socket.waitUntilReady (true, 20) != 1)
                continue;

            char buffer[2048];
            juce::String sender;
            int senderPort = 0;
            const auto size = socket.read (buffer, (int) sizeof (buffer), false, sender, senderPort);

            if (size >= 0)
                received.push_back ({ sender, juce::MemoryBlock (buffer, (size_t) size) });
        }

        return received;
    }

    // liblo's reading of a datagram: the address when it is a valid message, else empty.
    juce::String libloAddressOf (const juce::MemoryBlock& data)
    {
        juce::MemoryBlock copy (data);
        int result = 0;
        auto message = copy.getSize() > 0 ? lo_message_deserialise (copy.getData(), copy.getSize(), &result) : nullptr;

        if (message == nullptr)
            return {};

        const auto address = juce::String::fromUTF8 (lo_get_path (copy.getData(), (long) copy.getSize()));
        lo_message_free (message);
        return address;
    }
} // namespace

class DeviceSimulatorTest : public ::testing::Test
{
protected:
    OscTestPeer computer;
    std::unique_ptr<DeviceSimulatorProcess> sim;

    void startSim (const juce::StringArray& extraArguments = {}, int computerPort = 0)
    {
        juce::StringArray arguments { "--meter-rate", "0" };
        arguments.addArray (extraArguments);
        sim = std::make_unique<DeviceSimulatorProcess> (computerPort > 0 ? computerPort : computer.getPort(), arguments);
        ASSERT_TRUE (sim->isReady()) << sim->process.getOutput();
    }

    void introduce (const juce::String& computerAddress = "127.0.0.1")
    {
        computer.sendString (sim->getDevicePort(), prefix + "OscHostIpAddress", computerAddress);
    }

    void sendInt (const juce::String& name, int value) { computer.sendInt (sim->getDevicePort(), prefix + name, value); }
    void sendFloat (const juce::String& name, float value) { computer.sendFloat (sim->getDevicePort(), prefix + name, value); }
    void sendString (const juce::String& name, const juce::String& value) { computer.sendString (sim->getDevicePort(), prefix + name, value); }
    void sendCommand (const juce::String& name) { computer.sendNoArgs (sim->getDevicePort(), prefix + name); }

    // Asks for the states and returns the full answer (empty if none came).
    std::map<juce::String, Message> requestStates()
    {
        computer.clear();
        sendCommand ("StatesUpdateRequest");

        if (! computer.waitForMessages (deviceStateTypes().size(), 10000))
            return {};

        return byName (computer.getMessages());
    }

    bool waitUntilBackFromReboot()
    {
        return TestHelpers::pumpUntil ([this] { return sim->command ("status").contains ("rebooting=0"); }, 20000);
    }
};

TEST_F (DeviceSimulatorTest, AnswersAStateRequestWithEveryDeviceStateWithin400Milliseconds)
{
    startSim ({ "--log", "--log-times" });
    introduce();

    sendCommand ("StatesUpdateRequest");
    ASSERT_TRUE (computer.waitForMessages (deviceStateTypes().size(), 10000));

    // Timed on the simulator's own clock, from taking the request to sending the
    // last state, so a busy test process does not count.
    double requestTakenAt = -1.0, lastStateSentAt = -1.0;
    ASSERT_TRUE (TestHelpers::pumpUntil ([&]
                                         {
                                             size_t statesSent = 0;
                                             requestTakenAt = -1.0;

                                             for (const auto& line : timedLog (sim->process.getOutput()))
                                             {
                                                 if (line.text == "recv /quorvel/StatesUpdateRequest")
                                                     requestTakenAt = line.ms;
                                                 else if (requestTakenAt >= 0.0 && line.text.startsWith ("send /quorvel/"))
                                                 {
                                                     ++statesSent;
                                                     lastStateSentAt = line.ms;
                                                 }
                                             }

                                             return statesSent >= deviceStateTypes().size();
                                         }))
        << sim->process.getOutput();
    EXPECT_LT (lastStateSentAt - requestTakenAt, 400.0);

    // Nothing more than the states, each exactly once.
    const auto extra = computer.collectFor (100);
    EXPECT_TRUE (extra.empty()) << OscTestPeer::describe (extra.front());
    const auto messages = computer.getMessages();
    ASSERT_EQ (messages.size(), deviceStateTypes().size());

    const auto states = byName (messages);

    for (const auto& [id, types] : deviceStateTypes())
    {
        const auto found = states.find (id.toString());
        ASSERT_NE (found, states.end()) << id.toString();
        EXPECT_EQ (found->second.types, juce::String::charToString ((juce::juce_wchar) (unsigned char) types)) << id.toString();
    }

    // Mic-level defaults.
    EXPECT_EQ ((double) states.at ("AdaptiveGainMin").args[0], 3.0);
    EXPECT_EQ ((double) states.at ("AdaptiveGainMax").args[0], 9.0);
    EXPECT_NEAR ((double) states.at ("DenoiserStrength").args[0], 0.28, 1.0e-6);
    EXPECT_EQ ((double) states.at ("LowCutFrequencyInHz").args[0], 155.0);
    EXPECT_EQ ((int) states.at ("PreAmpState").args[0], 1);
    EXPECT_EQ ((int) states.at ("LineLevelModeActive").args[0], 0);
    EXPECT_EQ (states.at ("GraphicEqGains").args[0].toString(), DefaultStates::DEFAULT_GRAPHIC_EQ_GAINS);
    EXPECT_EQ (states.at ("QuorvelerVersion").args[0].toString(), "sim-1.0.0");
}

TEST_F (DeviceSimulatorTest, SendsOnlyToALoopbackComputerAddressItWasTold)
{
    startSim();

    // No address yet: a request goes unanswered.
    sendCommand ("StatesUpdateRequest");
    EXPECT_TRUE (computer.collectFor (300).empty());

    // An address outside 127.0.0.0/8 is refused (0.0.0.0 stands for any such
    // address: were the refusal broken, it would still not leave this machine).
    introduce ("0.0.0.0");
    EXPECT_TRUE (sim->process.waitForOutput ("refusing to send to 0.0.0.0", 2000)) << sim->process.getOutput();
    sendCommand ("StatesUpdateRequest");
    EXPECT_TRUE (computer.collectFor (300).empty());

    // Not an address at all: ignored.
    introduce ("localhost; rm -rf /");
    EXPECT_TRUE (sim->process.waitForOutput ("ignored computer address", 2000));

    introduce ("127.0.0.1");
    EXPECT_EQ (requestStates().size(), deviceStateTypes().size());
}

TEST_F (DeviceSimulatorTest, HoldsStagedSettingsUntilTheApplyCommand)
{
    startSim();
    introduce();

    // As the staged send carries them: pre-amp as a float, phantom power as an int.
    sendFloat ("ApplyPreAmpState", 2.0f);
    sendInt ("ApplyPhantomPowerState", 1);

    auto states = requestStates();
    ASSERT_FALSE (states.empty());
    EXPECT_EQ ((int) states["PreAmpState"].args[0], 1);
    EXPECT_EQ ((int) states["PhantomPowerState"].args[0], 0);

    // The apply command activates them and reports the new active values at once.
    computer.clear();
    sendCommand ("UpdateQuorvelerStates");
    ASSERT_TRUE (computer.waitForMessages (2, 10000));
    computer.collectFor (100);
    const auto reported = computer.getMessages();
    ASSERT_EQ (reported.size(), 2u);
    states = byName (reported);
    EXPECT_EQ (OscTestPeer::describe (states["PreAmpState"]), "/quorvel/PreAmpState i 2");
    EXPECT_EQ (OscTestPeer::describe (states["PhantomPowerState"]), "/quorvel/PhantomPowerState i 1");

    // An apply with nothing staged changes nothing; an option that does not exist is not staged.
    sendFloat ("ApplyPreAmpState", 7.0f);
    sendCommand ("UpdateQuorvelerStates");
    states = requestStates();
    EXPECT_EQ ((int) states["PreAmpState"].args[0], 2);
    EXPECT_EQ ((int) states["PhantomPowerState"].args[0], 1);
}

TEST_F (DeviceSimulatorTest, AppliesLiveSettingsAtOnceAndReportsWhatItNowHas)
{
    startSim();
    introduce();

    // Requests whose result is another state are answered with that state at once.
    sendString ("ApplyOutputPadGainMultiplier", "2");
    sendString ("ApplyEnableEnglishCalibration", "true");
    ASSERT_TRUE (computer.waitForMessages (2, 10000));
    auto immediate = byName (computer.getMessages());
    EXPECT_EQ (OscTestPeer::describe (immediate["OutputPadMultiplierState"]), "/quorvel/OutputPadMultiplierState i 2");
    EXPECT_EQ (OscTestPeer::describe (immediate["EnableEnglishCalibrationState"]), "/quorvel/EnableEnglishCalibrationState s true");

    sendFloat ("DenoiserStrength", 0.4f);
    sendFloat ("GraphicEqBypassed", 1.0f);
    sendFloat ("AdaptiveGainMin", 4.0f);
    sendFloat ("AdaptiveGainMax", 10.0f);
    sendFloat ("LowCutFrequencyInHz", 120.0f);
    sendInt ("IntCodedGraphicEqBandGain", -503); // band 5 at -3
    sendInt ("IntCodedGraphicEqBandGain", 2206); // band 22 at +6
    sendInt ("IntCodedGraphicEqBandGain", 2300); // no band 23: ignored
    sendString ("ApplyOutputPadGainMultiplier", "9"); // no such option: ignored

    const auto states = requestStates();
    ASSERT_FALSE (states.empty());

    struct Expected
    {
        const char* name;
        const char* types;
        juce::var value;
    };

    const Expected expected[] = {
        { "DenoiserStrength", "f", 0.4 },
        { "GraphicEqBypassed", "i", 1 },
        { "AdaptiveGainMin", "f", 4.0 },
        { "AdaptiveGainMax", "f", 10.0 },
        { "LowCutFrequencyInHz", "f", 120.0 },
        { "IntCodedGraphicEqBandGain", "i", 2206 },
        { "GraphicEqGains", "s", "0,0,0,0,0,-3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,6" },
        { "OutputPadMultiplierState", "i", 2 },
        { "EnableEnglishCalibrationState", "s", "true" },
    };

    for (const auto& e : expected)
    {
        const auto& m = states.at (e.name);
        EXPECT_EQ (m.types, e.types) << e.name;

        if (m.types == "f")
        {
            EXPECT_FLOAT_EQ ((float) (double) m.args[0], (float) (double) e.value) << e.name;
        }
        else
        {
            EXPECT_EQ (m.args[0].toString(), e.value.toString()) << e.name;
        }
    }

    // A denoiser strength beyond the range is held at its end.
    sendFloat ("DenoiserStrength", 1.5f);
    EXPECT_EQ ((double) requestStates()["DenoiserStrength"].args[0], 1.0);
}

TEST_F (DeviceSimulatorTest, SwitchesLevelModeOnlyAtARebootThatWasMarked)
{
    startSim ({ "--log" });
    introduce();

    sendInt ("SwitchLineLevelModeAfterRestart", 1);
    EXPECT_EQ ((int) requestStates()["LineLevelModeActive"].args[0], 0);

    // Long enough for the request below to arrive during the reboot; the log shows it was dropped.
    EXPECT_TRUE (sim->command ("reboot").startsWith ("ok reboot 3000"));
    computer.clear();
    sendCommand ("StatesUpdateRequest");
    EXPECT_TRUE (sim->process.waitForOutput ("(silent)", 10000)) << "silent while rebooting";
    EXPECT_TRUE (computer.getMessages().empty());
    ASSERT_TRUE (waitUntilBackFromReboot());

    // Back without being told the computer address again, in line-level mode.
    auto states = requestStates();
    ASSERT_FALSE (states.empty());
    EXPECT_EQ ((int) states["LineLevelModeActive"].args[0], 1);
    EXPECT_EQ ((double) states["AdaptiveGainMin"].args[0], -2.0);
    EXPECT_EQ ((double) states["AdaptiveGainMax"].args[0], 2.0);

    // The mark was used up: the next reboot keeps the mode.
    sim->command ("reboot 50");
    ASSERT_TRUE (waitUntilBackFromReboot());
    EXPECT_EQ ((int) requestStates()["LineLevelModeActive"].args[0], 1);

    // A withdrawn mark switches nothing.
    sendInt ("SwitchLineLevelModeAfterRestart", 1);
    sendInt ("SwitchLineLevelModeAfterRestart", 0);
    sim->command ("reboot 50");
    ASSERT_TRUE (waitUntilBackFromReboot());
    EXPECT_EQ ((int) requestStates()["LineLevelModeActive"].args[0], 1);

    // And back to mic level with the mic-level range.
    sendInt ("SwitchLineLevelModeAfterRestart", 1);
    sim->command ("reboot 50");
    ASSERT_TRUE (waitUntilBackFromReboot());
    states = requestStates();
    EXPECT_EQ ((int) states["LineLevelModeActive"].args[0], 0);
    EXPECT_EQ ((double) states["AdaptiveGainMin"].args[0], 3.0);
    EXPECT_EQ ((double) states["AdaptiveGainMax"].args[0], 9.0);
}

TEST_F (DeviceSimulatorTest, ARebootThatForgetsTheComputerAnswersOnlyOnceToldAgain)
{
    startSim();
    introduce();
    ASSERT_FALSE (requestStates().empty());

    EXPECT_TRUE (sim->command ("reboot-forget 50").startsWith ("ok reboot-forget 50"));
    ASSERT_TRUE (waitUntilBackFromReboot());
    EXPECT_TRUE (sim->command ("status").contains ("computer=none"));

    // Not told where, it answers nobody: a quiet second, where an answer takes 400 ms at most.
    computer.clear();
    sendCommand ("StatesUpdateRequest");
    EXPECT_TRUE (computer.collectFor (1000).empty());

    introduce();
    EXPECT_FALSE (requestStates().empty());
}

TEST_F (DeviceSimulatorTest, StreamsMetersAtTheChosenRateUntilSwitchedOff)
{
    startSim ({ "--meter-rate", "20", "--log", "--log-times" });
    introduce();

    auto hardwareGains = [this]
    {
        size_t count = 0;

        for (const auto& m : computer.getMessages())
            count += m.address == prefix + "HardwareGain" ? 1u : 0u;

        return count;
    };

    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return hardwareGains() >= 20; }, 20000));
    EXPECT_EQ (sim->command ("meters 0"), "ok meters 0");

    // Whatever was on its way has arrived once a quiet period has passed.
    while (! computer.collectFor (300).empty())
    {
    }

    std::map<juce::String, int> counts;

    for (const auto& m : computer.getMessages())
    {
        const auto name = m.address.fromFirstOccurrenceOf (prefix, false, false);
        ++counts[name];

        if (name == "HardwareGain")
        {
            EXPECT_EQ (m.types, "f");
            EXPECT_GE ((double) m.args[0], 3.0);
            EXPECT_LE ((double) m.args[0], 9.0);
        }
        else
        {
            EXPECT_TRUE (name == "SpeechDetected" || name == "ClippingDetected") << name;
            EXPECT_EQ (m.types, "i") << name;
        }
    }

    // The three go out together at every step.
    EXPECT_EQ (counts["SpeechDetected"], counts["HardwareGain"]);
    EXPECT_EQ (counts["ClippingDetected"], counts["HardwareGain"]);

    // Steps 50 ms apart on the simulator's own clock (the median, so one late step does not count).
    std::vector<double> sentAt;

    for (const auto& line : timedLog (sim->process.getOutput()))
        if (line.text.startsWith ("send /quorvel/HardwareGain"))
            sentAt.push_back (line.ms);

    ASSERT_GE (sentAt.size(), 20u);
    std::vector<double> gaps;

    for (size_t i = 1; i < sentAt.size(); ++i)
        gaps.push_back (sentAt[i] - sentAt[i - 1]);

    std::nth_element (gaps.begin(), gaps.begin() + (std::ptrdiff_t) (gaps.size() / 2), gaps.end());
    EXPECT_NEAR (gaps[gaps.size() / 2], 50.0, 10.0);
}

TEST_F (DeviceSimulatorTest, FallsSilentAndComesBack)
{
    startSim();
    introduce();

    EXPECT_EQ (sim->command ("silent"), "ok silent");
    sendFloat ("DenoiserStrength", 0.6f); // lost, like everything sent to a silent device
    computer.clear();
    sendCommand ("StatesUpdateRequest");
    EXPECT_TRUE (computer.collectFor (500).empty());

    EXPECT_EQ (sim->command ("resume"), "ok resume");
    const auto states = requestStates();
    EXPECT_EQ (states.size(), deviceStateTypes().size());
    EXPECT_NEAR ((double) states.at ("DenoiserStrength").args[0], 0.28, 1.0e-6);
}

TEST_F (DeviceSimulatorTest, ChangesAStateAsIfOnTheDeviceAndReportsIt)
{
    startSim();
    introduce();
    ASSERT_TRUE (sim->process.waitForOutput ("computer address 127.0.0.1"));

    struct Case
    {
        juce::String command, reply, sent;
    };

    const Case cases[] = {
        { "set LineLevelModeActive 1", "ok set LineLevelModeActive 1", "/quorvel/LineLevelModeActive i 1" },
        { "set HardwareGain 7.5", "ok set HardwareGain 7.5", "/quorvel/HardwareGain f 7.5" },
        { "set QuorvelerVersion 2.0 beta", "ok set QuorvelerVersion \"2.0 beta\"", "/quorvel/QuorvelerVersion s 2.0 beta" },
        { "set AudioRecorderStatus 1.5", "error AudioRecorderStatus takes a whole number", "" },
        { "set NoSuchState 1", "error no state named NoSuchState", "" },
        { "frobnicate", "error unknown command", "" },
    };

    for (const auto& c : cases)
    {
        computer.clear();
        EXPECT_TRUE (sim->command (c.command).startsWith (c.reply)) << c.command;

        if (c.sent.isEmpty())
        {
            EXPECT_TRUE (computer.collectFor (100).empty()) << c.command;
        }
        else
        {
            ASSERT_TRUE (computer.waitForMessages (1, 10000)) << c.command;
            EXPECT_EQ (OscTestPeer::describe (computer.getMessages().front()), c.sent);
        }
    }
}

TEST_F (DeviceSimulatorTest, SendsFloodsGarbageAndForeignTrafficOnCommand)
{
    // A raw socket as the computer, to see datagrams that are not OSC and their senders.
    juce::DatagramSocket raw;
    ASSERT_TRUE (raw.bindToPort (0, "127.0.0.1"));
    startSim ({ "--computer-ip", "127.0.0.1" }, raw.getBoundPort());

    // Garbage: every kind is refused by liblo's own reader, all from the device address.
    EXPECT_EQ (sim->command ("garbage 6"), "ok garbage 6");
    const auto garbage = readDatagrams (raw, 6, 2000);
    ASSERT_EQ (garbage.size(), 6u);

    for (const auto& d : garbage)
    {
        EXPECT_EQ (d.sender, "127.0.0.1");
        EXPECT_TRUE (libloAddressOf (d.data).isEmpty()) << juce::String::toHexString (d.data.getData(), (int) d.data.getSize());
    }

    // A flood: meters with changing values, as fast as the socket takes them.
    EXPECT_EQ (sim->command ("flood 150"), "ok flood 150");
    const auto flood = readDatagrams (raw, 150, 3000);
    EXPECT_GE (flood.size(), 100u); // a full receive buffer may drop a few
    std::set<juce::String> addresses;
    std::set<juce::String> distinct;

    for (const auto& d : flood)
    {
        addresses.insert (libloAddressOf (d.data));
        distinct.insert (juce::String::toHexString (d.data.getData(), (int) d.data.getSize()));
    }

    EXPECT_EQ (addresses, (std::set<juce::String> { "/quorvel/SpeechDetected", "/quorvel/ClippingDetected", "/quorvel/HardwareGain" }));
    EXPECT_GT (distinct.size(), 50u);
    EXPECT_TRUE (sim->process.waitForOutput ("flood done: 150 messages sent"));

#if JUCE_LINUX
    // Foreign: valid messages from another loopback address (all of 127.0.0.0/8 is local on Linux).
    EXPECT_EQ (sim->command ("foreign 3"), "ok foreign 3");
    const auto foreign = readDatagrams (raw, 3, 2000);
    ASSERT_EQ (foreign.size(), 3u);

    for (const auto& d : foreign)
    {
        EXPECT_EQ (d.sender, "127.0.0.2");
        EXPECT_EQ (libloAddressOf (d.data), "/quorvel/DenoiserStrength");
    }
#endif
}

TEST_F (DeviceSimulatorTest, LogsEveryMessageOnOneLineAndTheNewStaticAddress)
{
    startSim ({ "--log" });
    introduce();
    sendFloat ("DenoiserStrength", 0.25f);
    sendString ("SetStaticQuorvelIp", "10.0.0.7/16");
    sendString ("SetStaticQuorvelIp", "10.0.0.7/40");
    ASSERT_EQ (requestStates().size(), deviceStateTypes().size());

    EXPECT_EQ (sim->command ("quit"), "ok quit");
    ASSERT_TRUE (sim->process.waitForExit());
    EXPECT_EQ (sim->process.getExitCode(), 0u);

    const auto lines = juce::StringArray::fromLines (sim->process.getOutput());

    for (const auto* expected : { "recv /quorvel/OscHostIpAddress s \"127.0.0.1\"",
                                  "recv /quorvel/DenoiserStrength f 0.25",
                                  "recv /quorvel/StatesUpdateRequest",
                                  "send /quorvel/DenoiserStrength f 0.25",
                                  "send /quorvel/GraphicEqBypassed i 0",
                                  "send /quorvel/QuorvelerVersion s \"sim-1.0.0\"",
                                  "sim: new static address 10.0.0.7/16 (simulated: the simulator keeps listening where it is)" })
        EXPECT_TRUE (lines.contains (expected)) << expected << "\n" << sim->process.getOutput();

    EXPECT_TRUE (sim->process.getOutput().contains ("ignored SetStaticQuorvelIp with \"10.0.0.7/40\""));
}

TEST_F (DeviceSimulatorTest, DelaysAndDropsTheLinksDatagramsBothWays)
{
    startSim ({ "--link-latency-ms", "200" });
    introduce();
    ASSERT_TRUE (sim->process.waitForOutput ("computer address 127.0.0.1"));

    // The request takes 200 ms to arrive and the answer 200 ms to come back;
    // the answer carries the state of the moment the request arrived.
    computer.clear();
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    sendCommand ("StatesUpdateRequest");
    EXPECT_EQ (sim->command ("set DenoiserStrength 0.9"), "ok set DenoiserStrength 0.9");
    ASSERT_TRUE (computer.waitForMessages (deviceStateTypes().size() + 1, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - asked, 400.0);
    auto messages = computer.getMessages();
    EXPECT_EQ (messages.front().address, "/quorvel/DenoiserStrength"); // the report of the change
    EXPECT_NEAR ((double) byName (messages)["DenoiserStrength"].args[0], 0.9, 1.0e-6);

    // Without latency the answer is prompt; with all datagrams lost, none comes.
    EXPECT_EQ (sim->command ("latency 0"), "ok latency 0");
    EXPECT_FALSE (requestStates().empty());
    EXPECT_EQ (sim->command ("loss 100"), "ok loss 100");
    computer.clear();
    sendCommand ("StatesUpdateRequest");
    EXPECT_TRUE (computer.collectFor (1000).empty());
    EXPECT_TRUE (sim->command ("status").contains ("lost-in=1 "));

    EXPECT_EQ (sim->command ("loss 0"), "ok loss 0");
    EXPECT_FALSE (requestStates().empty());

    for (const auto* bad : { "latency -1", "latency soon", "loss 100.5", "loss some" })
        EXPECT_TRUE (sim->command (bad).startsWith ("error")) << bad;

    EXPECT_EQ (sim->command ("get LowCutFrequencyInHz"), "ok get LowCutFrequencyInHz 155");
    EXPECT_TRUE (sim->command ("get Nothing").startsWith ("error"));
}

TEST (DeviceSimulatorOptions, BadOptionsExitWithCode2AndTheUsage)
{
    const juce::StringArray badOptions[] = {
        { "--device-port", "70000" },
        { "--device-port", "12ab" },
        { "--device-port" },
        { "--meter-rate", "-1" },
        { "--answer-delay-ms", "1.5" },
        { "--listen-address", "localhost" },
        { "--computer-ip", "192.168.1.5" }, // not loopback, and not allowed to be
        { "--frobnicate" },
        { "--link-latency-ms", "-5" },
        { "--link-latency-ms", "fast" },
        { "--loss-percent", "101" },
        { "--loss-percent", "five" },
        { "--seed", "0" },
        { "--seed", "-1" },
    };

    for (const auto& options : badOptions)
    {
        RunningProcess sim;
        juce::StringArray arguments { DeviceSimulatorProcess::getExecutablePath() };
        arguments.addArray (options);
        ASSERT_TRUE (sim.start (arguments));
        ASSERT_TRUE (sim.waitForExit()) << options.joinIntoString (" ");
        EXPECT_EQ (sim.getExitCode(), 2u) << options.joinIntoString (" ");
        EXPECT_TRUE (sim.getOutput().contains ("Usage: quorvelDeviceSim")) << options.joinIntoString (" ");
        EXPECT_FALSE (sim.getOutput().contains ("sim: ready")) << options.joinIntoString (" ");
    }

    RunningProcess help;
    ASSERT_TRUE (help.start ({ DeviceSimulatorProcess::getExecutablePath(), "--help" }));
    ASSERT_TRUE (help.waitForExit());
    EXPECT_EQ (help.getExitCode(), 0u);
    EXPECT_TRUE (help.getOutput().contains ("Usage: quorvelDeviceSim"));
}
