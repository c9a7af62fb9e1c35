// The link heartbeat and the display refresh, driven by calling the main
// component's timer callback directly: no device, no waiting for timers.

#include "MainComponentFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    namespace Ids = QuorvelStatePropertyIds;

    // The heartbeat's two halves as its timers would run them. The tick's check
    // is stopped at once, so only the test runs checks.
    struct HeartbeatFixture : MainComponentFixture
    {
        HeartbeatFixture()
        {
            create();
        }

        // Returns whether the tick scheduled its check.
        bool tick()
        {
            auto& link = main->shownLink();
            link.heartbeatTick();
            const auto scheduled = link.isAnswerWindowOpen();
            link.cancelAnswerWindow();
            return scheduled;
        }

        void check() { main->shownLink().heartbeatCheck(); }

        // What the device sees of it: the number of state requests, and whether
        // a pending level switch was withdrawn.
        std::pair<int, bool> sentSinceLastStep()
        {
            int requests = 0;
            bool withdrawn = false;

            for (const auto& line : sent())
            {
                requests += line.startsWith ("/quorvel/StatesUpdateRequest") ? 1 : 0;
                withdrawn = withdrawn || line == "/quorvel/SwitchLineLevelModeAfterRestart i 0";
            }

            return { requests, withdrawn };
        }
    };

    const juce::String disconnected = "Status: Disconnected";
    const juce::String connected = "Status: Connected";
    const juce::String unreachable = "Could not reach quorvel. Verify IP-address and reconnect.";
} // namespace

TEST (Heartbeat, TicksAndChecksStepByStep)
{
    HeartbeatFixture f;
    auto& main = *f.main;
    auto& osc = main.oscInterface();
    auto& apply = main.staticFeaturesPanel.applyButton;

    // A link as a connect leaves it: both directions open, the flag set, status not yet known.
    f.linkSenderToPeer();
    ASSERT_NE (TestHelpers::connectReceiverOnFreePort (osc), 0);
    f.reportInt ("PhantomPowerState", 0); // staged values follow the device's: nothing to apply
    f.reportInt ("PreAmpState", 1);
    f.sent();
    osc.messageReceived = false;

    enum class Act
    {
        tick,
        check,
        deviceMessage,
        stagePhantomPower,
        lineLevel,
        micLevel,
        linkUp, // as a new connect would, with the sockets still open
        disconnect
    };

    struct Step
    {
        const char* what;
        Act act;
        bool checkScheduled;
        int requests;
        bool withdrawn; // "SwitchLineLevelModeAfterRestart" 0: when the link comes up, and again with the next three ticks
        juce::String status;
        bool alive; // messageReceived afterwards
        int counter;
        bool applyEnabled;
    };

    const Step steps[] = {
        { "a tick asks for the states", Act::tick, true, 1, false, disconnected, false, 0, false },
        { "the device answers", Act::deviceMessage, false, 0, false, disconnected, true, 0, false },
        { "the first check brings the link up", Act::check, false, 0, true, connected, true, 1, false },
        { "a staged change waits for the next tick", Act::stagePhantomPower, false, 0, false, connected, true, 1, false },
        { "the tick offers to apply it", Act::tick, true, 1, true, connected, true, 1, true },
        { "second check", Act::check, false, 0, false, connected, true, 2, true },
        { "tick", Act::tick, true, 1, true, connected, true, 2, true },
        { "the third check clears the sign of life", Act::check, false, 0, false, connected, false, 1, true },
        { "the device reports again", Act::deviceMessage, false, 0, false, connected, true, 1, true },
        { "line level disables applying", Act::lineLevel, false, 0, false, connected, true, 1, false },
        { "a tick in line level leaves Apply alone", Act::tick, true, 1, true, connected, true, 1, false },
        { "check", Act::check, false, 0, false, connected, true, 2, false },
        { "back to mic level", Act::micLevel, false, 0, false, connected, true, 2, false },
        { "the tick refreshes Apply again", Act::tick, true, 1, false, connected, true, 2, true },
        { "the check clears the sign of life again", Act::check, false, 0, false, connected, false, 1, true },
        { "tick, and the device stays silent", Act::tick, true, 1, false, connected, false, 1, true },
        { "a check without a message drops the link", Act::check, false, 0, false, unreachable, false, 1, false },
        { "a tick while unreachable sends nothing", Act::tick, false, 0, false, unreachable, false, 1, false },
        { "a late message", Act::deviceMessage, false, 0, false, unreachable, true, 1, false },
        { "a check while unreachable changes nothing", Act::check, false, 0, false, unreachable, true, 1, false },
        { "the link is opened again", Act::linkUp, false, 0, false, unreachable, true, 1, false },
        { "tick", Act::tick, true, 1, false, unreachable, true, 1, true },
        { "the check brings it back and withdraws the switch again", Act::check, false, 0, true, connected, true, 2, true },
        { "a tick right before a disconnect", Act::tick, true, 1, true, connected, true, 2, true },
        { "disconnect", Act::disconnect, false, 0, false, disconnected, false, 2, false },
        { "a message after it", Act::deviceMessage, false, 0, false, disconnected, true, 2, false },
        { "the tick's check after the disconnect does nothing", Act::check, false, 0, false, disconnected, true, 2, false },
    };

    bool lineLevel = false;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        bool scheduled = false;
        lineLevel = (lineLevel || step.act == Act::lineLevel) && step.act != Act::micLevel;

        switch (step.act)
        {
            case Act::tick: scheduled = f.tick(); break;
            case Act::check: f.check(); break;
            case Act::deviceMessage: f.reportInt ("SpeechDetected", 1); break;
            case Act::stagePhantomPower: main.guiComponents.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, 1.0, nullptr); break;
            case Act::lineLevel: main.quorvelStates.setProperty (Ids::LINE_LEVEL_MODE_ACTIVE, 1, nullptr); break;
            case Act::micLevel: main.quorvelStates.setProperty (Ids::LINE_LEVEL_MODE_ACTIVE, 0, nullptr); break;
            case Act::linkUp: osc.isConnected.exchange (1); break;
            case Act::disconnect: main.handleConnectionButtonAndLabelOnClick(); break;
        }

        const auto [requests, withdrawn] = f.sentSinceLastStep();
        EXPECT_EQ (scheduled, step.checkScheduled);
        EXPECT_EQ (requests, step.requests);
        EXPECT_EQ (withdrawn, step.withdrawn);
        EXPECT_EQ (main.connectionPanel.statusLabel.getText(), step.status);
        EXPECT_EQ (osc.messageReceived, step.alive);
        EXPECT_EQ (main.shownLink().heartbeatCounter, step.counter);
        EXPECT_EQ (apply.isEnabled(), step.applyEnabled);

        // The heartbeat colours the button whenever it sets it.
        if ((step.act == Act::tick && scheduled && ! lineLevel) || step.status != connected)
        {
            EXPECT_EQ (apply.findColour (juce::TextButton::buttonColourId), step.applyEnabled ? main.colours.green : main.colours.background);
            EXPECT_EQ (apply.findColour (juce::TextButton::textColourOffId), step.applyEnabled ? juce::Colours::black : juce::Colours::white);
        }
    }
}

TEST (Heartbeat, ComingUpSetsEveryBypassToggleFromTheDevice)
{
    HeartbeatFixture f;
    auto& main = *f.main;
    auto& toggles = main.effectBypassPanel.bypassToggles;

    // While no link is up, the device's flags reach the tree only; the user's
    // toggles show something else.
    f.reportInt ("DeEsserBypassed", 1);
    f.reportInt ("GraphicEqBypassed", 0);
    ASSERT_FALSE (toggles[4]->getToggleState());
    toggles[2]->setToggleState (true, juce::dontSendNotification);
    ASSERT_EQ (toggles[2]->getComponentID(), "GraphicEqBypassed");
    ASSERT_EQ (toggles[4]->getComponentID(), "DeEsserBypassed");

    f.linkSenderToPeer();
    f.reportInt ("SpeechDetected", 1);
    f.check();

    ASSERT_EQ (main.connectionPanel.statusLabel.getText(), connected);
    EXPECT_TRUE (toggles[4]->getToggleState());
    EXPECT_FALSE (toggles[2]->getToggleState());

    // A flag the tree does not have reads as not bypassed.
    for (auto& toggle : toggles)
    {
        if (! main.quorvelStates.hasProperty (toggle->getComponentID()))
        {
            EXPECT_FALSE (toggle->getToggleState()) << toggle->getComponentID();
        }
    }

    // Set without sending: the device is not told its own flags back.
    EXPECT_EQ (f.sent(), juce::StringArray ("/quorvel/SwitchLineLevelModeAfterRestart i 0"));
}

TEST (Heartbeat, TimerOneRefreshesTheHardwareGainDisplay)
{
    HeartbeatFixture f;
    auto& main = *f.main;
    auto& display = main.liveFeaturesPanel.hardwareGainSlider;

    EXPECT_TRUE (main.isTimerRunning (MainComponent::hardwareGainTimerId));
    EXPECT_EQ (main.getTimerInterval (MainComponent::hardwareGainTimerId), MainComponent::hardwareGainPeriodMs);

    f.reportFloat ("AdaptiveGainMin", 3.0f);
    f.reportFloat ("AdaptiveGainMax", 9.0f);
    f.reportFloat ("HardwareGain", 4.0f);
    f.reportFloat ("HardwareGain", 7.5f);
    EXPECT_NEAR (display.getMinValue(), 4.0, 1.0e-4);
    EXPECT_NEAR (display.getMaxValue(), 7.5, 1.0e-4);

    // Each refresh takes the current gain as one more of the last twelve samples,
    // with or without a new report: the 4 dB sample ages out at the eleventh.
    for (int refresh = 1; refresh <= 11; ++refresh)
    {
        main.timerCallback (MainComponent::hardwareGainTimerId);
        EXPECT_NEAR (display.getMinValue(), refresh < 11 ? 4.0 : 7.5, 1.0e-4) << refresh;
        EXPECT_NEAR (display.getMaxValue(), 7.5, 1.0e-4) << refresh;
    }
}
