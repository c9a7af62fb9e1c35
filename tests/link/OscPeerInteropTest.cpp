// OSCInterface on loopback against OSC peers that share no code with it:
// liblo's oscsend and oscdump, liblo itself, and the device simulator.

#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "state/SimulatorStates.h"
#include "state/DeviceSimulatorProcess.h"
#include "link/OSCInterface.h"
#include "state/RunningProcess.h"
#include "link/StateIdentifiers.h"

#include <gtest/gtest.h>
#include <lo/lo.h>

#include <cmath>
#include <memory>

namespace
{
    // Runs liblo's oscsend to 127.0.0.1:port and waits for it to finish.
    bool oscsend (int port, const juce::StringArray& addressTypesAndValues)
    {
        RunningProcess tool;
        juce::StringArray arguments { "oscsend", "127.0.0.1", juce::String (port) };
        arguments.addArray (addressTypesAndValues);
        return tool.start (arguments) && tool.waitForExit() && tool.getExitCode() == 0;
    }

    // Everything the receiver has finished with: delivered, or dropped for a reason.
    juce::uint64 handled (const OSCDatagramReceiver::Statistics& s)
    {
        return s.delivered + s.malformed + s.bundles + s.unsupported + s.foreign;
    }

    // The kind of each device state as the simulator sends it: 'i' int, 'f'
    // double, 's' String. Asked for when used, never while the statics are
    // still being made: the identifiers it is built from may not exist yet then.
    const std::vector<std::pair<juce::Identifier, char>>& deviceStateKinds() { return SimulatorStates::kinds(); }

    bool hasAllDeviceStates (const juce::ValueTree& tree)
    {
        return SimulatorStates::allIn (tree);
    }
} // namespace

// The program's receiving direction, with outside peers sending from 127.0.0.1.
class OscPeerInteropReceiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device side only needs to take the "OscHostIpAddress" message.
        ASSERT_EQ (osc.connectSender ("127.0.0.1", device.getPort()), SUCCESS);
        port = TestHelpers::connectReceiverOnFreePort (osc);
        ASSERT_NE (port, 0);
        ASSERT_TRUE (device.waitForMessages (1));
        EXPECT_EQ (OscTestPeer::describe (device.getMessages().front()), "/quorvel/OscHostIpAddress s 127.0.0.1");
    }

    // Pumps until the receiver has finished with one more datagram than before.
    bool waitForOneMore (const OSCDatagramReceiver::Statistics& before)
    {
        return TestHelpers::pumpUntil ([&] { return handled (osc.receiver.getStatistics()) > handled (before); });
    }

    OscTestPeer device;
    OSCInterface osc;
    int port = 0;
};

TEST_F (OscPeerInteropReceiveTest, OscsendMessagesFillTheDeviceStateTreeByArgumentType)
{
    enum class Alive
    {
        yes,
        no,
        either // dropped as unreadable or taken without a value: both are sound
    };

    struct Case
    {
        juce::StringArray oscsendArguments;
        juce::String name;     // the property to look at
        juce::var expected;    // void: nothing stored
        Alive alive;
    };

    const Case cases[] = {
        { { "/quorvel/DenoiserStrength", "f", "0.25" }, "DenoiserStrength", 0.25, Alive::yes },
        { { "/quorvel/DenoiserStrength", "i", "1" }, "DenoiserStrength", 1, Alive::yes },
        { { "/quorvel/QuorvelerVersion", "s", "2.4.1 beta" }, "QuorvelerVersion", "2.4.1 beta", Alive::yes },
        { { "/quorvel/ClippingDetected", "is", "1", "extra" }, "ClippingDetected", 1, Alive::yes },
        { { "/quorvel/Not/Known", "f", "1.5" }, "Not/Known", 1.5, Alive::yes },
        { { "/quorvel/AudioRecorderStatus" }, "AudioRecorderStatus", {}, Alive::yes },
        { { "/quorvel/", "f", "1" }, "", {}, Alive::yes },
        { { "/quorvel/LowCutFrequencyInHz", "d", "0.5" }, "LowCutFrequencyInHz", {}, Alive::either },
        { { "/quorvel/HardwareGain", "h", "5" }, "HardwareGain", {}, Alive::either },
        { { "/quorvel/SpeechDetected", "T" }, "SpeechDetected", {}, Alive::either },
        { { "/Quorvel/DenoiserStrength", "f", "0.3" }, "DenoiserStrength", {}, Alive::no },
        { { "/QUORVEL/DenoiserStrength", "f", "0.3" }, "DenoiserStrength", {}, Alive::no },
    };

    for (const auto& c : cases)
    {
        const auto what = c.oscsendArguments.joinIntoString (" ");

        // Each case starts from a tree without any property and no sign of life.
        osc.quorvelStates.removeAllProperties (nullptr);
        osc.messageReceived = false;
        const auto before = osc.receiver.getStatistics();

        ASSERT_TRUE (oscsend (port, c.oscsendArguments)) << what;
        ASSERT_TRUE (waitForOneMore (before)) << what;

        if (c.expected.isVoid())
        {
            EXPECT_EQ (osc.quorvelStates.getNumProperties(), 0) << what;
        }
        else
        {
            const auto& stored = osc.quorvelStates[juce::Identifier (c.name)];
            EXPECT_EQ (osc.quorvelStates.getNumProperties(), 1) << what;
            EXPECT_EQ (stored.isDouble(), c.expected.isDouble()) << what;
            EXPECT_EQ (stored.isInt(), c.expected.isInt()) << what;
            EXPECT_EQ (stored.isString(), c.expected.isString()) << what;
            EXPECT_EQ (stored.toString(), c.expected.toString()) << what;
        }

        if (c.alive != Alive::either)
        {
            EXPECT_EQ (osc.messageReceived, c.alive == Alive::yes) << what;
        }
    }
}

TEST_F (OscPeerInteropReceiveTest, ALibloBlobIsASignOfLifeWithoutValueAndALibloBundleIsIgnored)
{
    OscTestPeer sender;
    auto before = osc.receiver.getStatistics();
    const char blob[] = { 1, 2, 3, 4, 5 };
    ASSERT_TRUE (sender.sendBlob (port, "/quorvel/DenoiserStrength", blob, (int) sizeof (blob)));
    ASSERT_TRUE (waitForOneMore (before));
    EXPECT_TRUE (osc.messageReceived);
    EXPECT_FALSE (osc.quorvelStates.hasProperty ("DenoiserStrength"));

    // A bundle holding a perfectly good message: neither value nor sign of life.
    osc.messageReceived = false;
    before = osc.receiver.getStatistics();

    auto target = lo_address_new ("127.0.0.1", juce::String (port).toRawUTF8());
    auto bundle = lo_bundle_new (LO_TT_IMMEDIATE);
    auto message = lo_message_new();
    lo_message_add_float (message, 0.75f);
    lo_bundle_add_message (bundle, "/quorvel/DenoiserStrength", message);
    const auto sent = lo_send_bundle (target, bundle);
    lo_bundle_free_recursive (bundle);
    lo_address_free (target);
    ASSERT_GT (sent, 0);

    ASSERT_TRUE (waitForOneMore (before));
    EXPECT_EQ (osc.receiver.getStatistics().bundles, before.bundles + 1);
    EXPECT_FALSE (osc.messageReceived);
    EXPECT_FALSE (osc.quorvelStates.hasProperty ("DenoiserStrength"));
}

TEST (OscPeerInteropSendTest, OscdumpSeesEveryMessageWithItsTypeAndTheBulkSendSkipsTheMessageOnlyNames)
{
    // oscdump takes the port it is given: should another process take that port
    // before oscdump binds it, oscdump ends, and another port is tried.
    std::unique_ptr<RunningProcess> oscdump;
    OSCInterface osc;

    for (int attempt = 0; attempt < 5 && oscdump == nullptr; ++attempt)
    {
        TestHelpers::ReservedUdpPort reserved;
        const auto dumpPort = reserved.get();
        reserved.release();
        auto candidate = std::make_unique<RunningProcess>();
        ASSERT_TRUE (candidate->start ({ "oscdump", "-L", juce::String (dumpPort) }));
        ASSERT_EQ (osc.connectSender ("127.0.0.1", dumpPort), SUCCESS);

        // oscdump prints nothing when it starts: probe until it shows a message.
        if (TestHelpers::pumpUntil ([&]
                                    {
                                        osc.sendOscMessage ("Probe");
                                        return candidate->waitForOutput ("/quorvel/Probe", 100) || ! candidate->isRunning();
                                    },
                                    20000)
            && candidate->getOutput().contains ("/quorvel/Probe"))
            oscdump = std::move (candidate);
    }

    ASSERT_NE (oscdump, nullptr);

    // The probes still on their way: one last, distinct one marks the end of them.
    osc.sendOscMessage ("ProbesDone");
    ASSERT_TRUE (oscdump->waitForOutput ("/quorvel/ProbesDone", 10000));
    const auto start = oscdump->getOutput().indexOf ("/quorvel/ProbesDone");

    osc.sendOscMessage ("DenoiserStrength", 0.25f);
    osc.sendOscMessage ("SwitchLineLevelModeAfterRestart", 1);
    osc.sendOscMessage ("SetStaticQuorvelIp", juce::String ("10.0.0.7/16"));
    osc.sendOscMessage ("StatesUpdateRequest");

    juce::ValueTree single ("GuiComponents");
    single.setProperty ("GraphicEqBypassed", 1.0, nullptr);
    single.setProperty ("ApplyEnableEnglishCalibration", "1", nullptr);
    single.setProperty ("ApplyPhantomPowerState", 1, nullptr);

    for (const auto* name : { "GraphicEqBypassed", "ApplyEnableEnglishCalibration", "ApplyPhantomPowerState", "Missing" })
        osc.sendSingleValueTreePropertyAsOscMessage (single, name);

    // The staged send: everything but the four names that are only messages.
    juce::ValueTree staged ("GuiComponents");
    staged.setProperty (GuiComponentPropertyIds::QUORVEL_HOST_IP, "127.0.0.1", nullptr);
    staged.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, 2.0, nullptr);
    staged.setProperty (GuiComponentPropertyIds::UPDATE_STATES_REQUEST, 1, nullptr);
    staged.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, 1, nullptr);
    staged.setProperty (GuiComponentPropertyIds::APPLY_GUI_STATES_TO_QUORVEL, 1, nullptr);
    staged.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP, "10.0.0.7", nullptr);
    staged.setProperty (GuiComponentPropertyIds::PAD_GAIN_MULTIPLIER_GUI_STATE, "2", nullptr);
    osc.sendValueTreePropertiesAsOscMessages (staged);

    osc.sendOscMessage ("End");
    ASSERT_TRUE (oscdump->waitForOutput ("/quorvel/End"));

    // oscdump: "<time tag> <address> <types> <values>" per message.
    juce::StringArray seen;

    for (const auto& line : juce::StringArray::fromLines (oscdump->getOutput().substring (start)))
        if (line.trim().isNotEmpty() && ! line.contains ("/quorvel/Probe"))
            seen.add (line.fromFirstOccurrenceOf (" ", false, false).trim());

    const juce::StringArray expected {
        "/quorvel/DenoiserStrength f 0.250000",
        "/quorvel/SwitchLineLevelModeAfterRestart i 1",
        "/quorvel/SetStaticQuorvelIp s \"10.0.0.7/16\"",
        "/quorvel/StatesUpdateRequest",
        "/quorvel/GraphicEqBypassed f 1.000000",
        "/quorvel/ApplyEnableEnglishCalibration s \"1\"",
        "/quorvel/ApplyPhantomPowerState i 1",
        "/quorvel/ApplyPreAmpState f 2.000000",
        "/quorvel/ApplyPhantomPowerState i 1",
        "/quorvel/ApplyOutputPadGainMultiplier s \"2\"",
        "/quorvel/End",
    };

    EXPECT_EQ (seen.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST (OscPeerInteropSimulatorTest, ConnectsAsksForTheStatesAndGetsEveryOneWithItsKind)
{
    // The simulator first: children inherit open sockets, so it starts before ours exist
    // (the reserved port's socket is not passed on).
    TestHelpers::ReservedUdpPort reservedComputerPort;
    const auto computerPort = reservedComputerPort.get();
    DeviceSimulatorProcess sim (computerPort, { "--meter-rate", "0" });
    ASSERT_TRUE (sim.isReady()) << sim.process.getOutput();

    OSCInterface osc;
    ASSERT_EQ (osc.connectSender ("127.0.0.1", sim.getDevicePort()), SUCCESS);
    reservedComputerPort.release();
    ASSERT_EQ (osc.connectReceiver ("127.0.0.1", computerPort), SUCCESS);
    ASSERT_TRUE (sim.process.waitForOutput ("computer address 127.0.0.1"));

    // The 400 ms answer bound is checked on the simulator's own clock (DeviceSimulatorTest);
    // here the whole answer is awaited, whatever the load.
    osc.sendOscMessage (GuiComponentPropertyIds::UPDATE_STATES_REQUEST.toString());
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return hasAllDeviceStates (osc.quorvelStates); }, 2000));
    EXPECT_TRUE (osc.messageReceived);

    for (const auto& [id, kind] : deviceStateKinds())
    {
        const auto& value = osc.quorvelStates[id];
        EXPECT_EQ (value.isInt(), kind == 'i') << id.toString();
        EXPECT_EQ (value.isDouble(), kind == 'f') << id.toString();
        EXPECT_EQ (value.isString(), kind == 's') << id.toString();
    }

    EXPECT_EQ (osc.quorvelStates.getNumProperties(), (int) deviceStateKinds().size());
    EXPECT_NEAR ((double) osc.quorvelStates[QuorvelStatePropertyIds::DENOISER_STRENGTH], 0.28, 1.0e-6);
    EXPECT_EQ (osc.quorvelStates[QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS].toString(), DefaultStates::DEFAULT_GRAPHIC_EQ_GAINS);
    EXPECT_EQ (osc.quorvelStates[QuorvelStatePropertyIds::QUORVELER_VERSION].toString(), "sim-1.0.0");

    // The staged send and the apply command come back as the new active values.
    juce::ValueTree staged ("GuiComponents");
    staged.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, 2.0, nullptr);
    staged.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, 1, nullptr);
    osc.sendValueTreePropertiesAsOscMessages (staged);
    osc.sendOscMessage (GuiComponentPropertyIds::APPLY_GUI_STATES_TO_QUORVEL.toString());
    EXPECT_TRUE (TestHelpers::pumpUntil ([&]
                                         {
                                             return (int) osc.quorvelStates[QuorvelStatePropertyIds::PRE_AMP_STATE] == 2
                                                    && (int) osc.quorvelStates[QuorvelStatePropertyIds::PHANTOM_POWER_STATE] == 1;
                                         }));

    // Live settings take effect at once and show in the next answer. The
    // equaliser text and the denoiser are separate messages of that answer:
    // each is waited for itself, then the whole answer.
    const auto beforeAnswer = osc.receiver.getStatistics();
    osc.sendOscMessage (QuorvelStatePropertyIds::DENOISER_STRENGTH.toString(), 0.4f);
    osc.sendOscMessage (QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN.toString(), -503);
    osc.sendOscMessage (GuiComponentPropertyIds::UPDATE_STATES_REQUEST.toString());
    EXPECT_TRUE (TestHelpers::pumpUntil ([&]
                                         {
                                             return osc.quorvelStates[QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS].toString().startsWith ("0,0,0,0,0,-3,0");
                                         }));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&]
                                         {
                                             return std::abs ((double) osc.quorvelStates[QuorvelStatePropertyIds::DENOISER_STRENGTH] - 0.4) < 1.0e-6;
                                         }));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&]
                                         {
                                             const auto now = osc.receiver.getStatistics();
                                             return now.accepted >= beforeAnswer.accepted + deviceStateKinds().size()
                                                    && now.delivered + now.superseded + now.overflow == now.accepted;
                                         }));

    // Garbage from the device and messages from another address leave the tree
    // alone, and the link goes on answering.
    const auto before = osc.receiver.getStatistics();
    EXPECT_EQ (sim.command ("garbage 6"), "ok garbage 6");
    juce::uint64 expectedDrops = 6;
#if JUCE_LINUX
    EXPECT_EQ (sim.command ("foreign 3"), "ok foreign 3");
    expectedDrops += 3;
#endif
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return handled (osc.receiver.getStatistics()) >= handled (before) + expectedDrops; }));
    const auto after = osc.receiver.getStatistics();
    EXPECT_EQ (after.malformed + after.bundles - before.malformed - before.bundles, 6u);
    EXPECT_EQ (after.delivered, before.delivered);
    EXPECT_NEAR ((double) osc.quorvelStates[QuorvelStatePropertyIds::DENOISER_STRENGTH], 0.4, 1.0e-6);

    osc.messageReceived = false;
    osc.quorvelStates.removeProperty (QuorvelStatePropertyIds::QUORVELER_VERSION, nullptr);
    osc.sendOscMessage (GuiComponentPropertyIds::UPDATE_STATES_REQUEST.toString());
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return osc.quorvelStates.hasProperty (QuorvelStatePropertyIds::QUORVELER_VERSION); }));
    EXPECT_TRUE (osc.messageReceived);
}
