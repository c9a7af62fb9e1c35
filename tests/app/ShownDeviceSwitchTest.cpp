// The main window shows one device of several: switching redraws everything
// from that device's own trees and sends nothing to any device.

#include "MainComponentFixture.h"

#include <gtest/gtest.h>

TEST (ShownDevice, OneDeviceKeepsTheProgramsOwnTitle)
{
    MainComponentFixture f;
    f.settings().setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);
    auto& main = f.create ({ "127.0.0.1", {}, {} });
    EXPECT_EQ (main.fleet.size(), 1);
    EXPECT_EQ (main.getWindowTitle(), "quorvelControl");
}

// Devices on 127.0.0.2 and 127.0.0.3: Linux answers the whole of 127/8.
#if JUCE_LINUX
namespace
{
    void report (DeviceLink& link, const juce::String& name, const juce::OSCArgument& argument)
    {
        juce::OSCMessage message { juce::OSCAddressPattern ("/quorvel/" + name) };
        message.addArgument (argument);
        link.oscInterface.oscMessageReceived (message);
    }

    // Sends a marker through every device's sender and waits until all arrived at
    // the peer: datagrams of one socket arrive in order, so whatever the program
    // sent to any device before has arrived too. Returns the rest, markers left out.
    juce::StringArray sentToAnyDevice (MainComponentFixture& f)
    {
        TestHelpers::runPostedMessages();
        auto& fleet = f.main->fleet;

        for (int i = 0; i < fleet.size(); ++i)
            EXPECT_TRUE (fleet.getLink (i).oscInterface.sender.send (juce::OSCMessage { juce::OSCAddressPattern ("/test/marker" + juce::String (i)) }));

        EXPECT_TRUE (TestHelpers::pumpUntil ([&]
        {
            int markers = 0;

            for (const auto& m : f.peer.getMessages())
                markers += m.address.startsWith ("/test/marker") ? 1 : 0;

            return markers == fleet.size();
        }, 10000));

        juce::StringArray lines;

        for (const auto& m : f.peer.getMessages())
            if (! m.address.startsWith ("/test/marker"))
                lines.add (OscTestPeer::describe (m));

        f.peer.clear();
        return lines;
    }
} // namespace

TEST (ShownDevice, LookingAtEachDeviceShowsItsOwnStateAndSendsNothing)
{
    MainComponentFixture f;
    f.settings().setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);
    auto& main = f.create ({ "127.0.0.1", {}, { "127.0.0.2", "127.0.0.3" } });
    auto& fleet = main.fleet;
    ASSERT_EQ (fleet.size(), 3);

    struct Device
    {
        float denoiser;
        float lowCut;
        bool phantom;
    };

    const Device devices[] = { { 0.10f, 100.0f, false }, { 0.30f, 155.0f, true }, { 0.50f, 220.0f, false } };

    for (int i = 0; i < fleet.size(); ++i)
    {
        auto& link = fleet.getLink (i);
        // Each device's sender to its own address (the peer listens on all of loopback); one address, one device.
        ASSERT_EQ (link.oscInterface.connectSender (link.getAddress(), f.peer.getPort()), SUCCESS);
        link.oscInterface.isConnected.exchange (1);
        report (link, "DenoiserStrength", juce::OSCArgument (devices[i].denoiser));
        report (link, "LowCutFrequencyInHz", juce::OSCArgument (devices[i].lowCut));
        report (link, "PhantomPowerState", juce::OSCArgument ((juce::int32) (devices[i].phantom ? 1 : 0)));
    }

    // Every device echoed its own live values, shown or not.
    const auto echoes = sentToAnyDevice (f);
    EXPECT_EQ (echoes.size(), 2 * fleet.size()) << echoes.joinIntoString ("\n");

    const auto expectShown = [&] (int index)
    {
        const auto& device = devices[index];
        EXPECT_EQ (main.getShownDeviceIndex(), index);
        EXPECT_NEAR (main.liveFeaturesPanel.denoiserSlider.getValue(), 100.0 * device.denoiser, 1.0e-3);
        EXPECT_EQ (main.liveFeaturesPanel.lowCutSlider.getValue(), device.lowCut);
        EXPECT_EQ (main.staticFeaturesPanel.phantomPowerLed.isLit, device.phantom);
        EXPECT_EQ (main.quorvelStates[QuorvelStatePropertyIds::LOW_CUT_FREQUENCY], juce::var (device.lowCut));
        EXPECT_EQ (main.getWindowTitle(), juce::String (juce::CharPointer_UTF8 ("quorvelControl \xe2\x80\x94 ")) + fleet.getLink (index).getName());
    };

    expectShown (0);

    for (int k = 1; k <= 50; ++k)
    {
        SCOPED_TRACE (k);
        main.showDevice (k % fleet.size());
        expectShown (k % fleet.size());
    }

    EXPECT_EQ (sentToAnyDevice (f), juce::StringArray()) << "looking sent something";

    // A device that is not shown reports its error to its own link only: no error window opens.
    main.showDevice (0);
    auto& unshown = fleet.getLink (2);
    unshown.oscInterface.disconnectSender();
    unshown.oscInterface.sendOscMessage ("DenoiserStrength", 0.2f);
    TestHelpers::runPostedMessages();
    EXPECT_EQ (unshown.getHealth().lastError, OSC_SENDER_NOT_CONNECTED);
    EXPECT_FALSE (main.shownDevice.errorHandler.alertWindow->isVisible());
    EXPECT_FALSE (main.errorHandler.alertWindow->isVisible());
}
#endif
