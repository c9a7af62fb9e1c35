// A room of simulated devices: one simulator playing several, each on its own
// address, driven over the wire by a raw socket that plays the program and
// sees who sent every datagram.

#include "TestHelpers.h"
#include "state/DeviceSimulatorProcess.h"
#include "state/RunningProcess.h"
#include "state/SimulatorStates.h"

#include <gtest/gtest.h>
#include <lo/lo.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#if JUCE_LINUX // every address of 127.0.0.0/8 is this machine's only on Linux

namespace
{
    const juce::String prefix { "/quorvel/" };
    // A device answers a state request with one datagram for each kind, so this is the size of a
    // full answer. Taking it from the simulator's own list keeps the tests in step when a state is
    // added.
    const auto stateCount = SimulatorStates::kinds().size();

    struct Datagram
    {
        juce::String sender;
        int senderPort = 0;
        juce::String address; // empty when not a valid OSC message
        // Kept as text whether it was an int, a float or a string; empty when there was no
        // argument or it had another type.
        juce::String firstArgument;
    };

    // The program's side: one socket on 127.0.0.1 that sends to any device and
    // sees the sender of everything that comes back.
    class Computer
    {
    public:
        // Port 0 lets the system pick a free port. The tests pass getPort() to the simulator, so
        // that it knows where to send.
        Computer() { socket.bindToPort (0, "127.0.0.1"); }

        int getPort() const { return socket.getBoundPort(); }

        // Without a text the message has no arguments at all, as a StatesUpdateRequest needs; an
        // empty string is not sent as an argument.
        void send (const juce::String& device, int port, const juce::String& name, const juce::String& text = {})
        {
            auto message = lo_message_new();

            if (text.isNotEmpty())
                lo_message_add_string (message, text.toRawUTF8());

            size_t size = 0;
            // Given no buffer, liblo allocates one with malloc and the caller owns it, hence
            // std::free below. The message is freed separately.
            auto* data = lo_message_serialise (message, (prefix + name).toRawUTF8(), nullptr, &size);
            socket.write (device, port, data, (int) size);
            std::free (data);
            lo_message_free (message);
        }

        // Separate from send because a number passed as text would arrive with a string type tag
        // instead of an int one.
        void sendInt (const juce::String& device, int port, const juce::String& name, int value)
        {
            auto message = lo_message_new();
            lo_message_add_int32 (message, value);
            size_t size = 0;
            auto* data = lo_message_serialise (message, (prefix + name).toRawUTF8(), nullptr, &size);
            socket.write (device, port, data, (int) size);
            std::free (data);
            lo_message_free (message);
        }

        // Until count datagrams came or the bound passed.
        std::vector<Datagram> receive (size_t count, int timeoutMilliseconds = 10000)
        {
            std::vector<Datagram> received;
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

            // Waiting in slices of 20 ms keeps the overrun past the bound small. On a timeout the
            // result is simply shorter, so callers check its size. Anything beyond count stays in
            // the socket for the next call.
            while (received.size() < count && juce::Time::getMillisecondCounter() < end)
                readOne (received, 20);

            return received;
        }

        // Everything that comes until nothing has come for the quiet period.
        std::vector<Datagram> receiveUntilQuiet (int quietMilliseconds = 300)
        {
            std::vector<Datagram> received;

            // Starting one above the size forces a first pass. If that pass brings 5 datagrams, 0
            // differs from 5 and another pass runs; if that brings none, 5 equals 5 and the loop
            // ends. A steady stream would never let it end, so it is used with the meters off.
            for (auto before = received.size() + 1; before != received.size();)
            {
                before = received.size();
                const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) quietMilliseconds;

                while (juce::Time::getMillisecondCounter() < end)
                    readOne (received, 20);
            }

            return received;
        }

    private:
        // Adds at most one datagram. A timeout, or a socket error, adds nothing and leaves it to
        // the caller's loop to try again.
        void readOne (std::vector<Datagram>& received, int waitMilliseconds)
        {
            if (socket.waitUntilReady (true, waitMilliseconds) != 1)
                return;

            char buffer[2048];
            Datagram d;
            // The socket is known to be ready, so the read need not block. It also fills in the
            // sender's address and port, which the room tests are built on.
            const auto size = socket.read (buffer, (int) sizeof (buffer), false, d.sender, d.senderPort);

            if (size < 0)
                return;

            int result = 0;
            // An empty datagram is not handed to liblo. For bytes that are no valid OSC message
            // liblo returns null, and the address stays empty.
            auto message = size > 0 ? lo_message_deserialise (buffer, (size_t) size, &result) : nullptr;

            if (message != nullptr)
            {
                d.address = juce::String::fromUTF8 (lo_get_path (buffer, size));
                const auto* types = lo_message_get_types (message);

                if (lo_message_get_argc (message) > 0)
                {
                    // The argument lies inside the message's own memory, so its value is copied
                    // out before the message is freed.
                    const auto* arg = lo_message_get_argv (message)[0];

                    switch (types[0])
                    {
                        case 'i': d.firstArgument = juce::String (arg->i); break;
                        case 'f': d.firstArgument = juce::String (arg->f); break;
                        // liblo stores the string in place, and s is its first character, so the
                        // address of s is where the text begins.
                        case 's': d.firstArgument = juce::String::fromUTF8 (&arg->s); break;
                        default: break;
                    }
                }

                lo_message_free (message);
            }

            // Datagrams that are not OSC are kept too, so that garbage can be counted by its
            // sender.
            received.push_back (d);
        }

        juce::DatagramSocket socket;
    };

    // A sender that sent nothing has no entry, so comparing the whole map also shows that nobody
    // else sent.
    std::map<juce::String, int> countBySender (const std::vector<Datagram>& datagrams)
    {
        std::map<juce::String, int> counts;

        for (const auto& d : datagrams)
            ++counts[d.sender];

        return counts;
    }
} // namespace

class DeviceSimulatorRoomTest : public ::testing::Test
{
protected:
    // Declared before the simulator, so the socket is still open while the simulator is being shut
    // down.
    Computer computer;
    std::unique_ptr<DeviceSimulatorProcess> sim;

    void startRoom (int devices, const juce::StringArray& extraArguments = {})
    {
        DeviceSimulatorProcess::Room room (devices);
        // Extra arguments are added after this default, so a test that passes its own
        // "--meter-rate" has the last word.
        room.extraArguments = { "--meter-rate", "0" };
        room.extraArguments.addArray (extraArguments);
        sim = std::make_unique<DeviceSimulatorProcess> (computer.getPort(), room);
        ASSERT_TRUE (sim->isReady()) << sim->process.getOutput();
    }

    // Devices count from 1, as in the simulator's "@1", while the array counts from 0.
    juce::String address (int device) const { return sim->getDeviceAddresses()[device - 1]; }

    // A device cannot send reports until it knows the computer's address. The sends return before
    // the devices have read them, so the status is polled until no device says "computer=none";
    // going on earlier would lose answers.
    void introduceAll()
    {
        for (int n = 1; n <= sim->getDeviceCount(); ++n)
            computer.send (address (n), sim->getDevicePort(), "OscHostIpAddress", "127.0.0.1");

        ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return ! sim->command ("status").contains ("computer=none"); }, 10000));
    }

    // Asks one device for its states; returns what came back (from anyone).
    std::vector<Datagram> requestStates (int device)
    {
        // Stops at one full answer. A surplus datagram stays in the socket, where a later check
        // for silence finds it.
        computer.send (address (device), sim->getDevicePort(), "StatesUpdateRequest");
        return computer.receive (stateCount);
    }

    // Which devices answer a state request now, asked one after the other.
    std::set<int> devicesThatAnswer()
    {
        std::set<int> answering;

        for (int n = 1; n <= sim->getDeviceCount(); ++n)
            computer.send (address (n), sim->getDevicePort(), "StatesUpdateRequest");

        // An unknown sender gives index -1 and so counts as device 0, which makes the comparison
        // with the expected set fail instead of passing unseen.
        for (const auto& d : computer.receiveUntilQuiet())
            answering.insert (sim->getDeviceAddresses().indexOf (d.sender) + 1);

        return answering;
    }

    // Device n's value of a state, from its own answer to "get" for all.
    std::map<int, juce::String> valuesOf (const juce::String& name)
    {
        std::map<int, juce::String> values;

        // The answer "ok get DenoiserStrength 0.4" becomes "0.4". An answer of another form, such
        // as an error, becomes an empty string, so it cannot pass for a value.
        for (const auto& [device, answer] : DeviceSimulatorProcess::answersByDevice (sim->command ("get " + name)))
            values[device] = answer.fromFirstOccurrenceOf ("ok get " + name + " ", false, false);

        return values;
    }
};

TEST_F (DeviceSimulatorRoomTest, EachDeviceListensAndAnswersOnItsOwnAddress)
{
    startRoom (4);

    // One port for the room, an address per device: 127.0.0.2 to 127.0.0.5.
    EXPECT_EQ (sim->getDeviceAddresses(), juce::StringArray ({ "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5" }));
    introduceAll();

    for (int n = 1; n <= 4; ++n)
    {
        // The devices are asked one at a time, so a datagram from any other address in this answer
        // is an error.
        const auto answer = requestStates (n);
        ASSERT_EQ (answer.size(), stateCount) << "device " << n;

        for (const auto& d : answer)
        {
            EXPECT_EQ (d.sender, address (n)) << d.address;
            EXPECT_EQ (d.senderPort, sim->getDevicePort()) << d.address;
            EXPECT_TRUE (d.address.startsWith (prefix)) << d.address;
        }
    }

    // Nothing else came, from any device.
    EXPECT_TRUE (computer.receiveUntilQuiet().empty());
}

TEST_F (DeviceSimulatorRoomTest, ACommandAimedAtOneDeviceChangesThatDeviceOnly)
{
    startRoom (4);
    introduceAll();

    struct Case
    {
        // A device can be aimed at by its number or by its address; the answer names the number
        // either way.
        juce::String aim;
        int device;
        juce::String value;
    };

    const Case cases[] = {
        { "@3", 3, "0.4" },
        { "@127.0.0.2", 1, "0.5" },
        { "@4", 4, "0.75" },
    };

    // The values of the whole room before any change. Each case alters one entry, so comparing the
    // full map shows that the other devices kept theirs and that earlier changes still stand.
    auto expected = valuesOf ("DenoiserStrength");
    ASSERT_EQ (expected.size(), 4u);

    for (const auto& c : cases)
    {
        // The answer names the device; the device reports the change from its own address.
        EXPECT_EQ (sim->command (c.aim + " set DenoiserStrength " + c.value),
                   "ok @" + juce::String (c.device) + " set DenoiserStrength " + c.value)
            << c.aim;

        // Waiting for quiet instead of for one datagram means a second report, or one from another
        // device, would be noticed.
        const auto report = computer.receiveUntilQuiet();
        ASSERT_EQ (report.size(), 1u) << c.aim;
        EXPECT_EQ (report.front().sender, address (c.device));
        EXPECT_EQ (report.front().address, prefix + "DenoiserStrength");
        // Compared as numbers, so 0.75 and 0.750 would count as the same.
        EXPECT_EQ (report.front().firstArgument.getDoubleValue(), c.value.getDoubleValue());

        expected[c.device] = c.value;
        EXPECT_EQ (valuesOf ("DenoiserStrength"), expected) << c.aim;
    }

    // A level switch marked on one device takes effect at that device's reboot only.
    computer.sendInt (address (2), sim->getDevicePort(), "SwitchLineLevelModeAfterRestart", 1);
    // The mark arrives by datagram and the reboot by command, so the reboot must wait until the
    // device has taken the mark.
    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return sim->commandTo (2, "status").contains ("level-switch-marked=1"); }, 10000));
    EXPECT_TRUE (sim->command ("reboot 50").startsWith ("ok 4 devices"));
    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return ! sim->command ("status").contains ("rebooting=1"); }, 20000));
    // All four rebooted, yet only device 2 changed mode, so the mark belongs to one device and not
    // to the room.
    EXPECT_EQ (valuesOf ("LineLevelModeActive"), (std::map<int, juce::String> { { 1, "0" }, { 2, "1" }, { 3, "0" }, { 4, "0" } }));
}

TEST_F (DeviceSimulatorRoomTest, ACommandForAllReachesEveryDeviceAndSaysHowEachTookIt)
{
    // The computer is left unknown to the devices here, because the report further down needs some
    // that cannot send.
    startRoom (4);

    for (const auto* aim : { "@all ", "" })
    {
        // The two passes set different values, so the second cannot succeed on what the first left
        // behind.
        const auto value = juce::String (*aim == 0 ? "120" : "130");
        const auto reply = sim->command (juce::String (aim) + "set LowCutFrequencyInHz " + value);
        EXPECT_TRUE (reply.startsWith ("ok 4 devices\n")) << reply;

        std::map<int, juce::String> expectedAnswers;

        for (int n = 1; n <= 4; ++n)
            expectedAnswers[n] = "ok set LowCutFrequencyInHz " + value;

        EXPECT_EQ (DeviceSimulatorProcess::answersByDevice (reply), expectedAnswers) << reply;
        EXPECT_EQ (valuesOf ("LowCutFrequencyInHz"), (std::map<int, juce::String> { { 1, value }, { 2, value }, { 3, value }, { 4, value } }));
    }

    // Only the devices that were told the computer send; the others say why not.
    computer.send (address (1), sim->getDevicePort(), "OscHostIpAddress", "127.0.0.1");
    computer.send (address (3), sim->getDevicePort(), "OscHostIpAddress", "127.0.0.1");
    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return sim->commandTo (3, "status").contains ("computer=127.0.0.1"); }, 10000));

    const auto reply = sim->command ("report");
    // A mixed result begins with "error", but the command was still carried out where it could be:
    // devices 1 and 3 have sent their states, which are counted below.
    EXPECT_TRUE (reply.startsWith ("error 2 of 4 devices\n")) << reply;
    const auto answers = DeviceSimulatorProcess::answersByDevice (reply);
    EXPECT_EQ (answers.at (1), "ok report");
    EXPECT_TRUE (answers.at (2).startsWith ("error cannot send now")) << answers.at (2);
    EXPECT_EQ (answers.at (3), "ok report");
    EXPECT_TRUE (answers.at (4).startsWith ("error cannot send now")) << answers.at (4);
    EXPECT_EQ (countBySender (computer.receiveUntilQuiet()),
               (std::map<juce::String, int> { { address (1), (int) stateCount }, { address (3), (int) stateCount } }));

    // Aims that hit no device, and a quit for one device, are refused; the room plays on.
    for (const auto* bad : { "@5 silent", "@0 silent", "@127.0.0.9 silent", "@x silent", "@3", "@2 quit" })
        EXPECT_TRUE (sim->command (bad).startsWith ("error ")) << bad;

    EXPECT_EQ (sim->command ("status").upToFirstOccurrenceOf ("\n", false, false), "ok 4 devices");
}

TEST_F (DeviceSimulatorRoomTest, AFaultOnOneDeviceLeavesTheOthersAnswering)
{
    startRoom (4);
    introduceAll();
    // Shows that all four answer before any fault, so a device missing later is missing because of
    // the fault.
    ASSERT_EQ (devicesThatAnswer(), (std::set<int> { 1, 2, 3, 4 }));

    struct Case
    {
        const char* fault;
        const char* cure;
    };

    // Each fault has to outlast the check that follows it. The reboot is therefore given a very
    // long time and is cut short by "reboot 0" instead of being waited out.
    const Case cases[] = {
        { "silent", "resume" },
        { "loss 100", "loss 0" },
        { "reboot 600000", "reboot 0" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (sim->commandTo (2, c.fault).startsWith ("ok @2")) << c.fault;
        EXPECT_EQ (devicesThatAnswer(), (std::set<int> { 1, 3, 4 })) << c.fault;

        EXPECT_TRUE (sim->commandTo (2, c.cure).startsWith ("ok @2")) << c.cure;
        // Matters for the reboot case, where the device must be up again before it is asked; after
        // the other two cures the condition already holds.
        ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return ! sim->commandTo (2, "status").contains ("rebooting=1"); }, 10000));
        EXPECT_EQ (devicesThatAnswer(), (std::set<int> { 1, 2, 3, 4 })) << c.cure;
    }
}

TEST_F (DeviceSimulatorRoomTest, ForeignTrafficComesFromAnAddressThatIsNoDevices)
{
    struct Case
    {
        juce::StringArray options;
        juce::String foreign;
    };

    // The first case shows the address used when no option is given, the second that the option
    // replaces it.
    const Case cases[] = {
        { {}, "127.0.0.250" },
        { { "--foreign-address", "127.0.0.9" }, "127.0.0.9" },
    };

    for (const auto& c : cases)
    {
        startRoom (3, c.options);
        introduceAll();
        EXPECT_EQ (sim->getForeignAddress(), c.foreign);

        EXPECT_EQ (sim->commandTo (2, "foreign 2"), "ok @2 foreign 2");
        EXPECT_TRUE (sim->command ("foreign 1").startsWith ("ok 3 devices"));

        const auto received = computer.receiveUntilQuiet();
        // Two from device 2 and one from each of the three devices make 5. The single entry also
        // shows that none left from a device's own address.
        EXPECT_EQ (countBySender (received), (std::map<juce::String, int> { { c.foreign, 5 } }));

        // These are well-formed messages with the same OSC address as a real report, so only the
        // sender tells them apart.
        for (const auto& d : received)
            EXPECT_EQ (d.address, prefix + "DenoiserStrength");
    }
}

TEST_F (DeviceSimulatorRoomTest, StreamsMetersPerDeviceAtTheChosenRate)
{
    // The log with its times is what the second half of the test reads; the first half counts what
    // arrives at the socket.
    startRoom (4, { "--meter-rate", "20", "--log", "--log-times" });
    introduceAll();

    // Every device streams from its own address.
    auto meters = [this]
    {
        std::map<juce::String, int> gains;

        // Reads up to 120 datagrams and counts only the HardwareGain ones. Asking for at least 5
        // from each device later on leaves room for an uneven start.
        for (const auto& d : computer.receive (4 * 3 * 10))
            if (d.address == prefix + "HardwareGain")
                ++gains[d.sender];

        return gains;
    };

    const auto gains = meters();
    ASSERT_EQ (gains.size(), 4u);

    for (const auto& [sender, count] : gains)
    {
        EXPECT_TRUE (sim->getDeviceAddresses().contains (sender)) << sender;
        EXPECT_GE (count, 5) << sender;
    }

    // Stops the streams, so that the log no longer grows with meters while it is read.
    EXPECT_TRUE (sim->command ("meters 0").startsWith ("ok 4 devices"));

    // Steps 50 ms apart for each device on the simulator's own clock (the
    // median, so one late step does not count).
    std::map<juce::String, std::vector<double>> sentAt;

    for (const auto& line : juce::StringArray::fromLines (sim->process.getOutput()))
    {
        juce::StringArray words;
        words.addTokens (line, " ", "");

        // A line that counts has the time first, then the device's tag, the word "send" and the
        // OSC address. The size is checked first because other log lines may be shorter.
        if (words.size() >= 4 && words[1].startsWith ("@") && words[2] == "send" && words[3].endsWith ("HardwareGain"))
            sentAt[words[1]].push_back (words[0].getDoubleValue());
    }

    ASSERT_EQ (sentAt.size(), 4u) << sim->process.getOutput();

    for (auto& [tag, times] : sentAt)
    {
        // Five times give four gaps, so there is a middle one to pick below.
        ASSERT_GE (times.size(), 5u) << tag;
        std::vector<double> gaps;

        for (size_t i = 1; i < times.size(); ++i)
            gaps.push_back (times[i] - times[i - 1]);

        // Only the middle element has to be in place, so a full sort is not needed. With four gaps
        // this picks index 2, the third smallest. A single late step makes one long gap, which
        // ends up at the far end.
        std::nth_element (gaps.begin(), gaps.begin() + (std::ptrdiff_t) (gaps.size() / 2), gaps.end());
        // A rate of 20 a second is 1000 / 20 = 50 ms between steps, and 40 to 60 ms is accepted.
        EXPECT_NEAR (gaps[gaps.size() / 2], 50.0, 10.0) << tag;
    }
}

TEST (DeviceSimulatorListenAddress, EachProcessSendsFromTheAddressItListensOn)
{
    Computer computer;
    // Both processes are kept running together, so each answer must be traced to the right one by
    // its sender.
    std::vector<std::unique_ptr<DeviceSimulatorProcess>> sims;

    for (const auto* listenAddress : { "127.0.0.7", "127.0.0.8" })
    {
        // The computer's address is given at the start, so these devices can send without being
        // told it over the wire first.
        sims.push_back (std::make_unique<DeviceSimulatorProcess> (computer.getPort(), juce::StringArray { "--meter-rate", "0", "--listen-address", listenAddress, "--computer-ip", "127.0.0.1" }));
        ASSERT_TRUE (sims.back()->isReady()) << sims.back()->process.getOutput();
        EXPECT_EQ (sims.back()->getDeviceAddresses(), juce::StringArray (listenAddress));
    }

    for (auto& sim : sims)
    {
        const auto device = sim->getDeviceAddresses()[0];
        computer.send (device, sim->getDevicePort(), "StatesUpdateRequest");
        EXPECT_EQ (countBySender (computer.receive (stateCount)), (std::map<juce::String, int> { { device, (int) stateCount } }));

        // Test traffic too: garbage and flood from the device, foreign from elsewhere.
        EXPECT_EQ (sim->command ("garbage 2"), "ok garbage 2");
        EXPECT_EQ (sim->command ("flood 3"), "ok flood 3");
        // Two garbage datagrams and three from the flood make 5. The garbage is included because
        // readOne also keeps what liblo cannot parse.
        EXPECT_EQ (countBySender (computer.receive (5)), (std::map<juce::String, int> { { device, 5 } }));

        EXPECT_EQ (sim->command ("foreign 1"), "ok foreign 1");
        const auto foreign = computer.receive (1);
        ASSERT_EQ (foreign.size(), 1u);
        EXPECT_EQ (foreign.front().sender, "127.0.0.250"); // neither simulator's device
    }
}

#endif

// Outside the Linux-only part because no room is ever opened: each set of options must be turned
// down at the start.
TEST (DeviceSimulatorRoomOptions, RoomsThatCannotBeArePlainlyRefused)
{
    const juce::StringArray badOptions[] = {
        { "--devices", "0" },
        { "--devices", "65" },
        { "--devices", "eight" },
        { "--devices" },
        { "--devices", "8", "--listen-address", "127.0.0.250" }, // would run past 127.0.0.254
        { "--devices", "4", "--foreign-address", "127.0.0.3" },  // a device's address
        { "--foreign-address", "127.0.0.1" },                    // the lone device's address
        { "--foreign-address", "somewhere" },
    };

    for (const auto& options : badOptions)
    {
        RunningProcess sim;
        juce::StringArray arguments { DeviceSimulatorProcess::getExecutablePath() };
        arguments.addArray (options);
        ASSERT_TRUE (sim.start (arguments));
        // A simulator that accepted the options would keep running, so ending by itself is part of
        // what is tested.
        ASSERT_TRUE (sim.waitForExit()) << options.joinIntoString (" ");
        // The exit code and the usage text together tell a refusal from a crash.
        EXPECT_EQ (sim.getExitCode(), 2u) << options.joinIntoString (" ");
        EXPECT_TRUE (sim.getOutput().contains ("Usage: quorvelDeviceSim")) << options.joinIntoString (" ");
    }
}
