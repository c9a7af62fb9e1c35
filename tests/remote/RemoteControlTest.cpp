// The remote control on real sockets: a liblo client speaks to it on
// loopback, and what the device's link sends lands at a liblo peer standing in
// for the device.

#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "common/ChangeOrigin.h"
#include "presets/PresetManager.h"
#include "remote/RemoteControl.h"
#include "state/DeviceSimulatorProcess.h"

#include <gtest/gtest.h>

#include <iterator>

namespace Q = QuorvelStatePropertyIds;
namespace G = GuiComponentPropertyIds;

namespace
{
    struct RemoteFixture
    {
        explicit RemoteFixture (RemoteControl::Settings settings = {})
        {
            EXPECT_TRUE (TestHelpers::linkSenderTo (osc(), device.getPort()));
            EXPECT_TRUE (open (settings));
        }

        OSCInterface& osc() { return fleet.getLink (0).oscInterface; }

        bool open (RemoteControl::Settings settings)
        {
            port = TestHelpers::offerFreePorts ([&] (int offered)
            {
                settings.port = offered;
                return remote.open (settings) != RemoteControl::OpenResult::portUnavailable;
            });

            return remote.isListening();
        }

        // What the link sent to the device since the last call.
        juce::StringArray sentToDevice()
        {
            TestHelpers::runPostedMessages();
            EXPECT_TRUE (device.flush (osc().sender));
            juce::StringArray lines;

            for (const auto& m : device.getMessages())
                lines.add (OscTestPeer::describe (m));

            device.clear();
            return lines;
        }

        // Waits for the client's next message to this address and returns it as text.
        juce::String nextTo (const juce::String& address, int timeoutMs = 5000)
        {
            juce::String found;
            TestHelpers::pumpUntil ([&]
                                    {
                                        for (const auto& m : client.getMessages())
                                        {
                                            if (m.address == address)
                                            {
                                                found = OscTestPeer::describe (m);
                                                return true;
                                            }
                                        }

                                        return false;
                                    },
                                    timeoutMs);
            client.clear();
            return found;
        }

        juce::String error() { return nextTo ("/quorvelControl/error").fromFirstOccurrenceOf (" s ", false, false); }

        bool clientHeard (const juce::String& text)
        {
            for (const auto& m : client.getMessages())
                if (OscTestPeer::describe (m).startsWith (text))
                    return true;

            return false;
        }

        DeviceFleet fleet;
        OscTestPeer device, client;
        RemoteControl remote { fleet, &fleet.traffic };
        int port = 0;
    };

    juce::Array<juce::var> args (std::initializer_list<juce::var> values) { return juce::Array<juce::var> (values); }
} // namespace

TEST (RemoteControl, ASetActsAsTheUsersChangeAndASubscriberHearsWhatTheDeviceDoes)
{
    RemoteFixture fx;
    auto& states = fx.osc().quorvelStates;

    struct OriginWatch : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            if (id == Q::DENOISER_STRENGTH)
                remote = ChangeOrigin::isRemote();
        }

        bool remote = false;
    } watch;

    states.addListener (&watch);
    fx.client.sendNoArgs (fx.port, "/quorvelControl/subscribe");
    EXPECT_EQ (fx.nextTo ("/quorvelControl/1/connected"), "/quorvelControl/1/connected i 1");
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return fx.remote.getClientsText() == "Remote: 1 client"; }));

    fx.client.sendFloat (fx.port, "/quorvelControl/1/DenoiserStrength", 0.4f);
    EXPECT_TRUE (fx.nextTo ("/quorvelControl/1/DenoiserStrength").startsWith ("/quorvelControl/1/DenoiserStrength f 0.4000"));
    const auto sent = fx.sentToDevice();
    ASSERT_EQ (sent.size(), 1);
    EXPECT_TRUE (sent[0].startsWith ("/quorvel/DenoiserStrength f 0.4000")) << sent[0];
    EXPECT_EQ ((double) states[Q::DENOISER_STRENGTH], (double) 0.4f);
    EXPECT_TRUE (watch.remote) << "the write was not marked as the remote control's";
    EXPECT_FALSE (ChangeOrigin::isRemote());

    // The user-change rule holds the device's stale report back and echoes nothing.
    juce::OSCMessage stale { juce::OSCAddressPattern ("/quorvel/DenoiserStrength") };
    stale.addFloat32 (0.3f);
    fx.osc().oscMessageReceived (stale);
    EXPECT_EQ ((double) states[Q::DENOISER_STRENGTH], (double) 0.4f);
    EXPECT_TRUE (fx.sentToDevice().isEmpty());

    // The device's own change reaches the subscriber.
    juce::OSCMessage report { juce::OSCAddressPattern ("/quorvel/LowCutFrequencyInHz") };
    report.addFloat32 (180.0f);
    fx.osc().oscMessageReceived (report);
    EXPECT_EQ (fx.nextTo ("/quorvelControl/1/LowCutFrequencyInHz"), "/quorvelControl/1/LowCutFrequencyInHz f 180.0");
    EXPECT_EQ (fx.sentToDevice(), juce::StringArray ("/quorvel/LowCutFrequencyInHz f 180.0")); // the link's echo, as ever

    // A bypass toggle and a band, each as its control writes it.
    fx.client.sendInt (fx.port, "/quorvelControl/1/DeEsserBypassed", 1);
    fx.client.sendInt (fx.port, "/quorvelControl/1/IntCodedGraphicEqBandGain", -503);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return (int) states[Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN] == -503; }));
    const auto toggledAndBand = fx.sentToDevice();
    EXPECT_EQ (toggledAndBand, juce::StringArray ({ "/quorvel/DeEsserBypassed f 1.0", "/quorvel/IntCodedGraphicEqBandGain i -503" }))
        << toggledAndBand.joinIntoString ("\n");
    EXPECT_EQ (states[Q::GRAPHIC_EQ_GAINS].toString(), "0,0,0,0,0,-3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

    fx.client.sendNoArgs (fx.port, "/quorvelControl/unsubscribe");
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return fx.remote.getSubscriberCount() == 0; }));
    states.removeListener (&watch);
}

TEST (RemoteControl, RefusalsAreAnsweredWithTheirReasonAndSendNothingToTheDevice)
{
    RemoteFixture fx;
    fx.sentToDevice();

    const struct
    {
        const char* address;
        juce::Array<juce::var> arguments;
        const char* reason;
    } cases[] = {
        { "/quorvelControl/1/Loudness", args ({ 1 }), "unknown name Loudness" },
        { "/quorvelControl/1/DenoiserStrength", args ({ "loud" }), "DenoiserStrength takes a float 0..1" },
        { "/quorvelControl/1/DenoiserStrength", args ({ 1.5 }), "DenoiserStrength takes a float 0..1" },
        { "/quorvelControl/1/GraphicEqBypassed", args ({ 2 }), "GraphicEqBypassed takes 0 or 1" },
        { "/quorvelControl/9/DenoiserStrength", args ({ 0.5 }), "unknown device 9" },
        { "/quorvelControl/nobody/DenoiserStrength", args ({ 0.5 }), "unknown device nobody" },
        { "/quorvelControl/1/SwitchLineLevelModeAfterRestart", args ({ 1 }), "unknown name SwitchLineLevelModeAfterRestart" },
        { "/quorvelControl/1/apply", args ({}), "apply is not allowed from remote control (the user can allow it)" },
        { "/quorvelControl/1/preset", args ({ "NoSuchPreset" }), "unknown preset NoSuchPreset" },
        { "/somewhere/else", args ({ 1 }), "unknown address /somewhere/else" },
    };

    for (const auto& c : cases)
    {
        fx.client.sendArguments (fx.port, c.address, c.arguments);
        EXPECT_EQ (fx.error(), c.reason) << c.address;
    }

    // The same refusal as the window's while the device is not connected.
    fx.osc().isConnected.exchange (0);
    fx.client.sendFloat (fx.port, "/quorvelControl/1/DenoiserStrength", 0.5f);
    EXPECT_EQ (fx.error(), "device 1 is not connected");
    fx.osc().isConnected.exchange (1);

    EXPECT_TRUE (fx.sentToDevice().isEmpty());

    // A get needs no subscription.
    juce::OSCMessage report { juce::OSCAddressPattern ("/quorvel/LowCutFrequencyInHz") };
    report.addFloat32 (155.0f);
    fx.osc().oscMessageReceived (report);
    fx.client.sendArguments (fx.port, "/quorvelControl/get", args ({ 1, "LowCutFrequencyInHz" }));
    EXPECT_EQ (fx.nextTo ("/quorvelControl/1/LowCutFrequencyInHz"), "/quorvelControl/1/LowCutFrequencyInHz f 155.0");
    fx.client.sendArguments (fx.port, "/quorvelControl/get", args ({ "selected", "status" }));
    EXPECT_EQ (fx.nextTo ("/quorvelControl/1/status"), "/quorvelControl/1/status s Status: Disconnected");
    EXPECT_EQ (fx.remote.getSubscriberCount(), 0);
}

TEST (RemoteControl, AClientNotOnTheAllowListIsDroppedWithoutAWord)
{
    RemoteControl::Settings settings;
    settings.allowedClients = { "127.0.0.2" };
    RemoteFixture fx (settings);
    fx.sentToDevice();

    fx.client.sendNoArgs (fx.port, "/quorvelControl/subscribe");
    fx.client.sendFloat (fx.port, "/quorvelControl/1/DenoiserStrength", 0.5f);
    fx.client.sendInt (fx.port, "/quorvelControl/1/Loudness", 1);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return fx.remote.getStatistics().notAllowed == 3; }));

    EXPECT_TRUE (fx.client.collectFor (300).empty()) << "a client not on the list was answered";
    EXPECT_TRUE (fx.sentToDevice().isEmpty());
    EXPECT_EQ (fx.remote.getSubscriberCount(), 0);
    EXPECT_EQ (fx.remote.getStatistics().delivered, 0u);
}

TEST (RemoteControl, AFloodOverTheRateIsDroppedAndCountedAndNothingOfItReachesTheDevice)
{
    RemoteFixture fx;
    fx.sentToDevice();
    constexpr int flood = 2000;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // In bursts the socket's buffer holds: what the kernel drops while the
    // reading thread waits for a core never reaches the limiter to be judged.
    constexpr int burst = 100;

    for (int k = 0; k < flood; ++k)
    {
        fx.client.sendInt (fx.port, "/quorvelControl/1/Loudness", k);

        if ((k + 1) % burst == 0)
            TestHelpers::pumpUntil ([&] { return fx.remote.getStatistics().datagrams >= (juce::uint64) (k + 1); });
    }

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // Everything the socket took has been judged once the counts stay still.
    juce::uint64 lastCount = 0;

    for (int round = 0; round < 100; ++round)
    {
        TestHelpers::pumpFor (100);
        const auto now = fx.remote.getStatistics();

        if (now.datagrams == lastCount && now.datagrams > 0 && now.delivered == now.datagrams - now.rateLimited)
            break;

        lastCount = now.datagrams;
    }

    const auto s = fx.remote.getStatistics();
    EXPECT_GT (s.rateLimited, 0u);
    // A second's worth at once, then 200 a second (the reading thread may run a little behind the sends).
    EXPECT_LE ((double) s.delivered, 200.0 + (elapsed + 1000.0) * 0.2 + 1.0) << "more passed than the rate allows";
    EXPECT_GE (s.delivered, 199u) << "the first second's worth should pass";

    // Each message that passed was answered (an unknown name), and the device heard nothing.
    TestHelpers::pumpUntil ([&] { return fx.client.getMessages().size() >= (size_t) s.delivered; });
    EXPECT_EQ (fx.client.getMessages().size(), (size_t) s.delivered);
    EXPECT_TRUE (fx.sentToDevice().isEmpty());
}

TEST (RemoteControl, StagedSettingsStageApplyOnlyWhenAllowedAndAPresetIsAppliedAsTheWindowDoes)
{
    RemoteFixture fx;
    auto& gui = fx.osc().guiComponents;
    gui.setProperty (G::PRE_AMP_GUI_STATE, -1.0, nullptr);
    gui.setProperty (G::PHANTOM_POWER_GUI_STATE, 0, nullptr);
    fx.sentToDevice();

    fx.client.sendInt (fx.port, "/quorvelControl/1/PhantomPowerState", 1);
    fx.client.sendInt (fx.port, "/quorvelControl/1/ApplyPreAmpState", 2);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return (double) gui[G::PRE_AMP_GUI_STATE] == 2.0; }));
    EXPECT_EQ ((int) gui[G::PHANTOM_POWER_GUI_STATE], 1);
    EXPECT_TRUE (fx.sentToDevice().isEmpty()) << "staging sent something";

    fx.client.sendNoArgs (fx.port, "/quorvelControl/1/apply");
    EXPECT_EQ (fx.error(), "apply is not allowed from remote control (the user can allow it)");
    EXPECT_TRUE (fx.sentToDevice().isEmpty());

    RemoteControl::Settings allowed;
    allowed.allowApply = true;
    ASSERT_TRUE (fx.open (allowed));
    fx.client.sendNoArgs (fx.port, "/quorvelControl/1/apply");
    ASSERT_TRUE (fx.device.waitForMessages (3));
    const auto applied = fx.device.getMessages();
    EXPECT_EQ (OscTestPeer::describe (applied[0]), "/quorvel/ApplyPreAmpState f 2.0");
    EXPECT_EQ (OscTestPeer::describe (applied[1]), "/quorvel/ApplyPhantomPowerState i 1");
    EXPECT_EQ (OscTestPeer::describe (applied[2]), "/quorvel/UpdateQuorvelerStates ");
    fx.device.clear();

    // A factory preset, from the list the window shows.
    PresetManager presets;
    fx.remote.findPreset = [&] (const juce::String& name)
    {
        for (const auto& p : presets.presetHolder)
            if (p.getType().toString() == name && p.getNumProperties() > 0)
                return p;

        return juce::ValueTree();
    };

    fx.client.sendString (fx.port, "/quorvelControl/1/preset", "Church");
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return fx.osc().quorvelStates[Q::LOW_CUT_FREQUENCY].toString() == "130.0"; }));
    const auto presetSent = fx.sentToDevice();
    EXPECT_TRUE (presetSent.joinIntoString ("\n").contains ("/quorvel/DenoiserStrength f 0.33")) << presetSent.joinIntoString ("\n");
    EXPECT_TRUE (presetSent.contains ("/quorvel/LowCutFrequencyInHz f 130.0")) << presetSent.joinIntoString ("\n");
    EXPECT_EQ (gui[G::PRE_AMP_GUI_STATE].toString(), "0") << "the preset's gain is staged, as in the window";

    // Not at line level, as the window would refuse it.
    juce::OSCMessage lineLevel { juce::OSCAddressPattern ("/quorvel/LineLevelModeActive") };
    lineLevel.addInt32 (1);
    fx.osc().oscMessageReceived (lineLevel);
    fx.sentToDevice();
    fx.client.sendString (fx.port, "/quorvelControl/1/preset", "Church");
    EXPECT_EQ (fx.error(), "preset Church is for mic level; the device is at line level");
    EXPECT_TRUE (fx.sentToDevice().isEmpty());
}

TEST (RemoteControl, ClosedUnlessAskedForAndSaysWhyWhenItCannotOpen)
{
    DeviceFleet fleet;
    RemoteControl remote { fleet, nullptr };

    TestHelpers::ReservedUdpPort taken;
    const struct
    {
        int port;
        const char* address;
        juce::StringArray allowed;
        RemoteControl::OpenResult result;
        const char* text;
    } cases[] = {
        { 0, "127.0.0.1", {}, RemoteControl::OpenResult::off, "Remote control off" },
        { 9100, "10.254.254.254", { "10.254.254.1" }, RemoteControl::OpenResult::badAddress,
          "Remote control closed: \"10.254.254.254\" is not an address of this computer" },
        { 9100, "0.0.0.0", {}, RemoteControl::OpenResult::needsAllowList,
          "Remote control closed: listening on 0.0.0.0 needs the addresses of the clients allowed (--remote-allow)" },
        { 9100, "0.0.0.0", { "10.1.1" }, RemoteControl::OpenResult::badAllowList,
          "Remote control closed: an allowed client is not an IPv4 address such as 192.168.1.20" },
        { taken.get(), "0.0.0.0", { "127.0.0.1" }, RemoteControl::OpenResult::portUnavailable, nullptr },
    };

    for (const auto& c : cases)
    {
        RemoteControl::Settings settings;
        settings.port = c.port;
        settings.address = c.address;
        settings.allowedClients = c.allowed;
        EXPECT_EQ (remote.open (settings), c.result) << c.address;
        EXPECT_FALSE (remote.isListening());

        if (c.text != nullptr)
            EXPECT_EQ (remote.getStateText(), c.text);
        else
            EXPECT_EQ (remote.getStateText(), "Remote control closed: port " + juce::String (taken.get()) + " on 0.0.0.0 cannot be opened (is it in use?)");
    }
}

// The user-change rule at 150 ms each way: a remote set made while the
// device's report of the old value is on its way is not undone.
TEST (RemoteControl, ASetWhileAStaleReportIsInFlightIsNotUndoneAt150Milliseconds)
{
    TestHelpers::ReservedUdpPort computerPort;
    DeviceSimulatorProcess sim (computerPort.get(), { "--link-latency-ms", "150", "--meter-rate", "0" });
    ASSERT_TRUE (sim.isReady());

    DeviceFleet fleet;
    fleet.computerIp = "127.0.0.1";
    fleet.devicePort = sim.getDevicePort();
    fleet.computerPort = computerPort.get();
    ASSERT_EQ (fleet.setAddress (0, "127.0.0.1"), SUCCESS);
    auto& link = fleet.getLink (0);
    computerPort.release();
    ASSERT_EQ (fleet.connect (0), SUCCESS);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return link.getStatus() == DeviceLink::Status::connected; }, 10000));

    RemoteControl remote { fleet, &fleet.traffic };
    OscTestPeer client;
    const auto port = TestHelpers::offerFreePorts ([&] (int offered)
    {
        RemoteControl::Settings settings;
        settings.port = offered;
        return remote.open (settings) != RemoteControl::OpenResult::portUnavailable;
    });
    ASSERT_TRUE (remote.isListening());

    const auto deviceValue = [&]
    {
        return sim.command ("get DenoiserStrength").fromFirstOccurrenceOf ("ok get DenoiserStrength ", false, false).getDoubleValue();
    };

    // One set at each of these moments after a state request: the early ones
    // meet the device's answer to it on the way back.
    const int phases[] = { 40, 160, 280, 400, 700, 1000 };
    int undone = 0;

    for (size_t k = 0; k < std::size (phases); ++k)
    {
        const auto value = 0.2f + 0.1f * (float) k;
        TestHelpers::pumpUntil ([&] { return ! link.isAnswerWindowOpen(); }, 3000);
        TestHelpers::pumpUntil ([&] { return link.isAnswerWindowOpen(); }, 3000);
        TestHelpers::pumpFor (phases[k]);
        client.sendFloat (port, "/quorvelControl/1/DenoiserStrength", value);

        // Two heartbeats later the device and the program hold the remote value.
        TestHelpers::pumpFor (2 * DeviceLink::heartbeatPeriodMs + 400);
        const auto onDevice = deviceValue();
        const auto inProgram = (double) link.oscInterface.quorvelStates[Q::DENOISER_STRENGTH];
        EXPECT_NEAR (onDevice, value, 1.0e-4) << "set at " << phases[k] << " ms";
        EXPECT_NEAR (inProgram, value, 1.0e-4) << "set at " << phases[k] << " ms";
        undone += std::abs (onDevice - value) > 1.0e-4 ? 1 : 0;
    }

    EXPECT_EQ (undone, 0);
    fleet.disconnect (0);
}
