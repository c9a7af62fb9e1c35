/*
 * Tests the footer with the level mode switch, from the click on the toggle to the request that
 * reaches an OSC peer. Flipping the toggle opens a warning without sending anything; confirming it
 * sends 1 and marks the label of the target mode as pending, while cancelling or flipping back
 * sends 0 and restores both labels. The fixture creates the footer on a device link whose sender
 * is closed until connectTo is called. Tests that count messages flush the sender first, so that a
 * late one cannot slip past.
 */
#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "panels/QuorvelControlFooter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    const juce::Colour secondaryGrey = GuiColours().secondaryText; // the secondary labels, brighter than dimgrey
    const juce::String switchAddress { "/quorvel/SwitchLineLevelModeAfterRestart" };

    struct QuorvelControlFooterTest : public ::testing::Test
    {
        void connectTo (const OscTestPeer& peer)
        {
            ASSERT_TRUE (TestHelpers::linkSenderTo (osc, peer.getPort()));
        }

        static void click (juce::Button& button) { TestHelpers::clickAndWait (button); }

        // The values of every switch request that arrived, in order.
        static std::vector<int> requestsIn (const std::vector<OscTestPeer::Message>& messages)
        {
            // A wrong address or type is recorded as a failure but does not stop the loop. The
            // second type check keeps the cast away from arguments that are not integers.
            std::vector<int> values;

            for (const auto& m : messages)
            {
                EXPECT_EQ (m.address, switchAddress);
                EXPECT_EQ (m.types, "i");

                if (m.types == "i")
                    values.push_back ((int) m.args[0]);
            }

            return values;
        }

        // Idle means both texts and both colours are back, so a pending label that was only half
        // restored is caught as well.
        void expectIdleLabels()
        {
            EXPECT_EQ (footer->micLevelLabel.getText(), "Mic-level mode");
            EXPECT_EQ (footer->lineLevelLabel.getText(), "Line-level mode");
            EXPECT_EQ (footer->micLevelLabel.findColour (juce::Label::textColourId), secondaryGrey);
            EXPECT_EQ (footer->lineLevelLabel.findColour (juce::Label::textColourId), secondaryGrey);
        }

        // Goes through the footer on each call, so it must not be used once the footer has been
        // reset.
        CustomAlertWindow& alert() { return *footer->levelModeAlertWindow; }

        DeviceLink link;

        ShownDevice shown { link };

        OSCInterface& osc = link.oscInterface;
        // Declared last because it is built from shown; for the same reason it is destroyed first.
        std::unique_ptr<QuorvelControlFooter> footer = std::make_unique<QuorvelControlFooter> (shown);
    };
} // namespace

TEST_F (QuorvelControlFooterTest, StartsIdle)
{
    EXPECT_EQ (footer->versionLabel.getText(), "qC v2.1.0");
    EXPECT_EQ (footer->versionLabel.findColour (juce::Label::textColourId), secondaryGrey);
    EXPECT_EQ (footer->micLevelLabel.getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (footer->lineLevelLabel.getJustificationType(), juce::Justification::centredLeft);
    expectIdleLabels();

    EXPECT_FALSE (footer->levelModeToggle.getToggleState());
    EXPECT_FALSE (footer->lineLevelModeActive);
    // Compared by address: the toggle has to draw with the footer's own instance, since that is
    // the one setLineLevelModeIndicator updates.
    EXPECT_EQ (&footer->levelModeToggle.getLookAndFeel(), &footer->levelModeLookAndFeel);
    EXPECT_EQ (footer->enableAllWarningsButton.getButtonText(), "Enable All Warnings");
    EXPECT_EQ (footer->enableAllWarningsButton.findColour (juce::TextButton::buttonColourId), footer->colours.background);

    // The window is put on the desktop when the footer is created and stays hidden until a switch
    // is asked for.
    EXPECT_TRUE (alert().isOnDesktop());
    EXPECT_FALSE (alert().isVisible());
    EXPECT_EQ (alert().windowType, OK_CANCEL);
    EXPECT_EQ (alert().message, "WARNING: \n\nYou are switching the level mode.\nSending line-level signals in mic-level "
                                "mode may cause IRREVERSIBLE DAMAGE to the hardware.\nReboot the quorvel to apply the change.");
    EXPECT_EQ (alert().cancelButton.getButtonText(), "Cancel");
}

TEST_F (QuorvelControlFooterTest, LayoutAcrossTheFullHeight)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width;
        R version, mic, toggle, line, warnings;
    };

    // The version takes a quarter of the width, and the 40 wide toggle ends at the middle: for 400
    // it starts at 200 - 40 = 160. The mic label fills the gap between them, 160 - 100 = 60, and
    // the line label runs to the right edge. The warnings button covers the last 125 pixels of
    // that label. At width 100 the toggle would start at 10, inside the version label, so it is
    // pushed to 25 and the mic label shrinks to 0.
    const Case cases[] = {
        { 400, { 0, 0, 100, 27 }, { 100, 0, 60, 27 }, { 160, 0, 40, 27 }, { 200, 0, 200, 27 }, { 275, 0, 125, 27 } },
        { 1040, { 0, 0, 260, 27 }, { 260, 0, 220, 27 }, { 480, 0, 40, 27 }, { 520, 0, 520, 27 }, { 915, 0, 125, 27 } },
        // Too narrow for the margins: no negative widths, the button only covers what is left.
        { 100, { 0, 0, 25, 27 }, { 25, 0, 0, 27 }, { 25, 0, 40, 27 }, { 65, 0, 35, 27 }, { 65, 0, 35, 27 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        footer->setSize (c.width, 27);
        EXPECT_EQ (footer->versionLabel.getBounds(), c.version);
        EXPECT_EQ (footer->micLevelLabel.getBounds(), c.mic);
        EXPECT_EQ (footer->levelModeToggle.getBounds(), c.toggle);
        EXPECT_EQ (footer->lineLevelLabel.getBounds(), c.line);
        EXPECT_EQ (footer->enableAllWarningsButton.getBounds(), c.warnings);
    }
}

TEST_F (QuorvelControlFooterTest, ConfirmingRequestsTheOtherModeAtOnce)
{
    OscTestPeer peer;
    connectTo (peer);

    struct Case
    {
        bool lineLevelActive;
        const char* okText;
        // A pointer to member lets the table name the label that turns pending, which is the one
        // of the mode that is not active.
        juce::Label QuorvelControlFooter::* target;
        const char* pendingText;
    };

    const Case cases[] = {
        { false, "Switch to LINE-level mode", &QuorvelControlFooter::lineLevelLabel, "After reboot: LINE-level mode" },
        { true, "Switch to MIC-level mode", &QuorvelControlFooter::micLevelLabel, "After reboot: MIC-level mode" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lineLevelActive);
        footer->setLineLevelModeIndicator (c.lineLevelActive);
        peer.clear();

        // Asking: the warning is open, nothing is sent yet.
        click (footer->levelModeToggle);
        EXPECT_TRUE (footer->levelModeToggle.getToggleState());
        EXPECT_TRUE (alert().isVisible());
        EXPECT_EQ (alert().okButton.getButtonText(), c.okText);
        EXPECT_TRUE (alert().okButton.isEnabled());
        EXPECT_TRUE (alert().cancelButton.isEnabled());
        expectIdleLabels();
        // Anything already sent must have arrived before an empty list can prove that asking sends
        // nothing.
        ASSERT_TRUE (peer.flush (osc.sender));
        EXPECT_TRUE (peer.getMessages().empty());

        // Pending: 1 is sent at once and the target side says so.
        click (alert().okButton);
        ASSERT_TRUE (peer.waitForMessages (1));
        // The value is 1 in both directions: it requests a change of mode and does not say which
        // mode is the target.
        EXPECT_EQ (requestsIn (peer.getMessages()), std::vector<int> { 1 });

        auto& target = (*footer).*(c.target);
        EXPECT_EQ (target.getText(), c.pendingText);
        EXPECT_EQ (target.findColour (juce::Label::textColourId), footer->colours.pink);
        EXPECT_TRUE (footer->levelModeToggle.getToggleState());
        EXPECT_TRUE (alert().isVisible());
        EXPECT_EQ (alert().messageLabel.getText(), "Please wait...");
        EXPECT_FALSE (alert().okButton.isEnabled());

        // Back to idle for the next case, as a reconnect would do it.
        footer->shouldSwitchLineLevelMode (false);
        alert().setWaiting (false, true);
        expectIdleLabels();
        // Leaving the pending state sends a second message. It is awaited here so that it cannot
        // arrive after the next case has cleared the peer.
        ASSERT_TRUE (peer.waitForMessages (2));
    }
}

// Withdrawing sends 0 even if the warning was still asking and no 1 had gone out before.
TEST_F (QuorvelControlFooterTest, CancellingOrFlippingBackWithdrawsTheRequest)
{
    OscTestPeer peer;
    connectTo (peer);

    struct Case
    {
        const char* what;
        bool pending; // the request was sent already (else the warning is asking)
        // Points into the current footer, so the footer must not be replaced while the table is in
        // use.
        juce::Button* withdraw;
        bool warningStaysOpen;
    };

    const Case cases[] = {
        { "asking, then Cancel", false, &alert().cancelButton, false },
        { "asking, then flipped back: the warning stays open", false, &footer->levelModeToggle, true },
        { "pending, then flipped back: without a warning", true, &footer->levelModeToggle, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The second case ends with the warning still open; hiding it gives the next one a defined
        // start.
        alert().setVisible (false);
        peer.clear();

        if (c.pending)
        {
            // Enters the pending state directly, without passing through the warning. Its 1 is
            // awaited and cleared so that the list below holds the withdrawal alone.
            footer->shouldSwitchLineLevelMode (true);
            EXPECT_EQ (footer->lineLevelLabel.getText(), "After reboot: LINE-level mode");
            ASSERT_TRUE (peer.waitForMessages (1));
            peer.clear();
        }
        else
        {
            click (footer->levelModeToggle);
            ASSERT_TRUE (alert().isVisible());
        }

        click (*c.withdraw);
        ASSERT_TRUE (peer.waitForMessages (1));
        // After the first message has come, the flush brings in a possible second one, so the
        // comparison also rules out a repeated 0.
        ASSERT_TRUE (peer.flush (osc.sender));
        EXPECT_EQ (requestsIn (peer.getMessages()), std::vector<int> { 0 });
        EXPECT_FALSE (footer->levelModeToggle.getToggleState());
        EXPECT_EQ (alert().isVisible(), c.warningStaysOpen);
        expectIdleLabels();
    }
}

TEST_F (QuorvelControlFooterTest, PleaseWaitLastsFiveSecondsThenTheWarningCloses)
{
    OscTestPeer peer;
    connectTo (peer);

    click (footer->levelModeToggle);
    // Taken before the click that starts the wait, so the measured time includes the whole wait.
    // The limit of 4500 ms below leaves some tolerance.
    const auto confirmedAt = juce::Time::getMillisecondCounter();
    click (alert().okButton);

    EXPECT_TRUE (alert().isVisible());
    EXPECT_TRUE (alert().isWaiting);

    // The upper bound of 8 s keeps the test from hanging if the warning never closes.
    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return ! alert().isVisible(); }, 8000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - confirmedAt, 4500u);

    EXPECT_FALSE (alert().isWaiting);
    EXPECT_EQ (alert().messageLabel.getText(), alert().message);
    EXPECT_TRUE (alert().okButton.isEnabled());
    EXPECT_TRUE (alert().cancelButton.isEnabled());

    // Still pending: only the warning went away.
    EXPECT_TRUE (footer->levelModeToggle.getToggleState());
    EXPECT_EQ (footer->lineLevelLabel.getText(), "After reboot: LINE-level mode");
}

TEST_F (QuorvelControlFooterTest, ClosingInsideTheWaitIsHarmless)
{
    OscTestPeer peer;
    connectTo (peer);

    click (footer->levelModeToggle);
    click (alert().okButton);
    footer.reset();

    // Runs the loop past the moment when the footer's delay would fire. Reaching the end without a
    // crash is the actual check.
    TestHelpers::pumpFor (QuorvelControlFooter::waitAfterRequestMs + 300);
    SUCCEED();
}

// The knob shows the mode to come: it is on the right when exactly one of active line level and
// pending is true. The track colour depends on pending alone.
TEST_F (QuorvelControlFooterTest, TheSwitchShowsTheModeAfterTheNextReboot)
{
    footer->setSize (400, 27);
    auto& toggle = footer->levelModeToggle;

    struct Case
    {
        bool lineLevelActive, pending, knobOnTheRight;
        juce::uint32 track;
    };

    const Case cases[] = {
        { false, false, false, 0xff696969 },
        { false, true, true, 0xffea33eb },
        { true, false, true, 0xff696969 },
        { true, true, false, 0xffea33eb },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.lineLevelActive) + " " + juce::String ((int) c.pending));
        footer->setLineLevelModeIndicator (c.lineLevelActive);
        // Silent, so the state is drawn without opening the warning or sending a request.
        toggle.setToggleState (c.pending, juce::dontSendNotification);

        EXPECT_EQ (footer->lineLevelModeActive, c.lineLevelActive);
        EXPECT_EQ (footer->levelModeLookAndFeel.lineLevelModeActive, c.lineLevelActive);

        // 40 x 27: track (0, 4, 40, 21), knob of 15 at x = 3 or x = 22.
        const auto image = toggle.createComponentSnapshot (toggle.getLocalBounds(), true, 1.0f);
        // Sample points at the two possible knob centres: 3 + 7 = 10 and 22 + 7 = 29, with y = 14
        // in the middle of the track. One must be white and the other must show the bare track.
        const auto knobX = c.knobOnTheRight ? 29 : 10;
        const auto freeX = c.knobOnTheRight ? 10 : 29;
        EXPECT_EQ (TestHelpers::argbAt (image, knobX, 14), 0xffffffffu);
        EXPECT_EQ (TestHelpers::argbAt (image, freeX, 14), c.track);
    }
}

TEST_F (QuorvelControlFooterTest, VersionTextAndRequestsWithTheSenderClosed)
{
    footer->setVersionText ("qC v2.1.0 | quorvel 3.4");
    EXPECT_EQ (footer->versionLabel.getText(), "qC v2.1.0 | quorvel 3.4");

    // The display follows even though nothing can be sent; the link reports it.
    footer->shouldSwitchLineLevelMode (true);
    EXPECT_EQ (footer->lineLevelLabel.getText(), "After reboot: LINE-level mode");
    EXPECT_TRUE (footer->levelModeToggle.getToggleState());
    EXPECT_TRUE (shown.errorHandler.alertWindow->isVisible());
    EXPECT_EQ (shown.errorHandler.alertWindow->messageLabel.getText(), "ERROR: \n \nOSC sender not connected.");
}
