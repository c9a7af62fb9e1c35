// The request for the device's next reboot: it never outlives a reconnection,
// the user hears once when a reconnection withdrew it, and a lost datagram
// cannot leave the device marked otherwise than the footer shows.

#include "../app/SimulatedDeviceFixture.h"

#include <functional>

#include <gtest/gtest.h>

namespace
{
    namespace Q = QuorvelStatePropertyIds;
    using namespace LinkStatusTexts;

    // The values of "SwitchLineLevelModeAfterRestart" the peer received since the last call.
    juce::String switchValuesSent (MainComponentFixture& f)
    {
        juce::StringArray values;

        for (const auto& line : f.sent())
            if (line.startsWith ("/quorvel/SwitchLineLevelModeAfterRestart i "))
                values.add (line.getLastCharacters (1));

        return values.joinIntoString (",");
    }

    bool footerIsIdle (const QuorvelControlFooter& footer)
    {
        const auto grey = GuiColours().secondaryText;
        return ! footer.levelModeToggle.getToggleState()
               && footer.micLevelLabel.getText() == "Mic-level mode" && footer.lineLevelLabel.getText() == "Line-level mode"
               && footer.micLevelLabel.findColour (juce::Label::textColourId) == grey
               && footer.lineLevelLabel.findColour (juce::Label::textColourId) == grey;
    }
} // namespace

TEST (LevelRequest, EachRequestAndCancelGoesAgainWithTheNextThreeHeartbeats)
{
    MainComponentFixture f;
    auto& main = f.create();
    auto& footer = main.footer;
    f.linkSenderToPeer();

    // A tick as timer 0 runs it, without its check (no device answers here).
    auto tick = [&]
    {
        main.shownLink().heartbeatTick();
        main.shownLink().cancelAnswerWindow();
    };

    footer.shouldSwitchLineLevelMode (true);
    EXPECT_EQ (switchValuesSent (f), "1");

    for (int i = 0; i < 3; ++i)
    {
        tick();
        EXPECT_EQ (switchValuesSent (f), "1") << "tick " << i;
    }

    tick();
    EXPECT_EQ (switchValuesSent (f), "") << "three repeats, no more";

    // A cancel takes the place of the request being repeated.
    footer.shouldSwitchLineLevelMode (true);
    tick();
    footer.shouldSwitchLineLevelMode (false);
    EXPECT_EQ (switchValuesSent (f), "1,1,0");

    for (int i = 0; i < 4; ++i)
        tick();

    EXPECT_EQ (switchValuesSent (f), "0,0,0");

    // Ticks of a link without an answering device send nothing; the repeats go on once it is back.
    footer.shouldSwitchLineLevelMode (true);
    main.oscInterface().isConnected.exchange (0);
    tick();
    EXPECT_EQ (switchValuesSent (f), "1");
    main.oscInterface().isConnected.exchange (1);
    tick();
    EXPECT_EQ (switchValuesSent (f), "1");

    // A closed link forgets them.
    main.oscInterface().disconnectSender();
    f.linkSenderToPeer();
    tick();
    EXPECT_EQ (switchValuesSent (f), "");
}

TEST (LevelRequest, AReconnectionWithdrawsAPendingRequestAndSaysSoOnce)
{
    SimulatedDeviceFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& main = *f.main;
    auto& footer = main.footer;
    main.connectionPanel.autoReconnectToggle.setToggleState (true, juce::sendNotification);

    f.clickConnect();
    ASSERT_TRUE (f.waitForStatus (connected));
    ASSERT_TRUE (f.requestLevelSwitch());
    EXPECT_EQ (footer.lineLevelLabel.getText(), "After reboot: LINE-level mode");
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.switchMarked() == 1; }));

    // Five seconds without the device: it is retried, and the request waits.
    const auto silentSince = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (f.sim.command ("silent").startsWith ("ok"));
    ASSERT_TRUE (f.waitForStatus (reconnecting, 10000));
    EXPECT_TRUE (footer.levelModeToggle.getToggleState());
    TestHelpers::pumpUntil ([&] { return juce::Time::getMillisecondCounter() - silentSince >= 5000; }, 10000);
    // The notice cannot start before the device is back, so time counted from
    // here is never shorter than the notice, however slow the machine.
    const auto resumedAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (f.sim.command ("resume").startsWith ("ok"));

    // Back in the old mode: the request is withdrawn on the device and named once, in pink.
    ASSERT_TRUE (f.waitForStatus (connected));
    EXPECT_FALSE (footer.levelModeToggle.getToggleState());
    EXPECT_EQ (footer.lineLevelLabel.getText(), "Level switch withdrawn: link re-established");
    EXPECT_EQ (footer.lineLevelLabel.findColour (juce::Label::textColourId), footer.colours.pink);
    EXPECT_EQ (footer.micLevelLabel.getText(), "Mic-level mode");
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return f.switchMarked() == 0; }));

    // For ten seconds; then the specified labels, and later heartbeats say nothing more.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! footer.isShowingWithdrawalNotice(); }, 20000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - resumedAt, (juce::uint32) QuorvelControlFooter::withdrawalNoticeMs - 100);
    EXPECT_TRUE (footerIsIdle (footer));
    TestHelpers::pumpFor (2 * DeviceLink::heartbeatPeriodMs + DeviceLink::answerWindowMs);
    EXPECT_TRUE (footerIsIdle (footer));
    EXPECT_EQ (f.status(), connected);
    EXPECT_EQ (f.switchMarked(), 0);
}

TEST (LevelRequest, ADeviceBackInTheRequestedModeIsNotTold)
{
    SimulatedDeviceFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& main = *f.main;
    auto& footer = main.footer;
    main.connectionPanel.autoReconnectToggle.setToggleState (true, juce::sendNotification);

    f.clickConnect();
    ASSERT_TRUE (f.waitForStatus (connected));
    ASSERT_TRUE (f.requestLevelSwitch());
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.switchMarked() == 1; }));

    // A reboot long enough to be noticed; the device comes back in line level.
    bool noticeShown = false;
    auto watching = [&] (std::function<bool()> condition)
    {
        return [&noticeShown, &footer, condition]
        {
            noticeShown = noticeShown || footer.isShowingWithdrawalNotice();
            return condition();
        };
    };

    ASSERT_TRUE (f.sim.command ("reboot 6000").startsWith ("ok"));
    ASSERT_TRUE (TestHelpers::pumpUntil (watching ([&] { return f.status() == reconnecting; }), 10000));
    ASSERT_TRUE (TestHelpers::pumpUntil (watching ([&] { return f.status() == connected; }), 20000));
    ASSERT_TRUE (TestHelpers::pumpUntil (watching ([&] { return (bool) main.quorvelStates[Q::LINE_LEVEL_MODE_ACTIVE]; })));

    const auto quietUntil = juce::Time::getMillisecondCounter() + 2000;
    TestHelpers::pumpUntil (watching ([&] { return juce::Time::getMillisecondCounter() >= quietUntil; }), 5000);

    EXPECT_FALSE (noticeShown);
    EXPECT_FALSE (footer.levelModeToggle.getToggleState());
    EXPECT_TRUE (footer.lineLevelModeActive);
    EXPECT_EQ (footer.micLevelLabel.getText(), "Mic-level mode");
    EXPECT_EQ (footer.lineLevelLabel.getText(), "Line-level mode");
}

namespace
{
    // Requests and cancels in turn, each at its own moment of the heartbeat's
    // period; after each, once its repeats have gone, compares the device's
    // mark with the footer. Returns how many agreed.
    int agreementsUnderLoss (SimulatedDeviceFixture& f, const juce::String& lossPercent, int actions, int settleMs)
    {
        auto& main = *f.main;
        EXPECT_TRUE (f.sim.command ("loss " + lossPercent).startsWith ("ok"));

        juce::Random moments (23);
        int agreed = 0;

        for (int i = 0; i < actions; ++i)
        {
            TestHelpers::pumpFor (moments.nextInt (DeviceLink::heartbeatPeriodMs));

            const auto done = (i % 2 == 0) ? f.requestLevelSwitch() : f.cancelLevelSwitch();
            EXPECT_TRUE (done) << "action " << i << ", status " << f.status();

            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return main.oscInterface().levelSwitchRequest.getRepeatsLeft() == 0; }, 10000));
            TestHelpers::pumpFor (settleMs);

            const auto shown = main.footer.levelModeToggle.getToggleState() ? 1 : 0;
            agreed += f.switchMarked() == shown ? 1 : 0;
        }

        return agreed;
    }
} // namespace

TEST (LevelRequest, UnderLossTheDeviceIsMarkedAsTheFooterShows)
{
    SimulatedDeviceFixture f ({ "--seed", "4242" });
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();

    f.clickConnect();
    ASSERT_TRUE (f.waitForStatus (connected));

    EXPECT_GE (agreementsUnderLoss (f, "20", 20, 150), 19);
}

// The control: without the repeats, the same rounds at a higher loss leave the
// device and the footer apart, so the test above can fail.
TEST (LevelRequest, WithoutTheRepeatsALostRequestLeavesTheDeviceOtherwise)
{
    SimulatedDeviceFixture f ({ "--seed", "4242" });
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    f.main->oscInterface().levelSwitchRequest.repeatsPerSend = 0;

    f.clickConnect();
    ASSERT_TRUE (f.waitForStatus (connected));

    EXPECT_LT (agreementsUnderLoss (f, "50", 16, 300), 16);
}
