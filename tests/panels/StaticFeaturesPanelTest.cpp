/*
 * Drives a StaticFeaturesPanel on its own, with value trees and an OSC sender that a test can link
 * to a local peer. Clicks stage values in the GuiComponents tree, and the tests compare these, the
 * LED rings and the advice label with the device states in osc.quorvelStates. Applying is checked
 * at the peer: the staged values arrive first and the update command follows from a timer, so a
 * test decides by running the message loop when the command may come. Tests that expect messages
 * call connectTo before they apply.
 */
#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "panels/StaticFeaturesPanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    // "address types" of each message, in arrival order.
    juce::StringArray addressesAndTypes (const std::vector<OscTestPeer::Message>& messages)
    {
        juce::StringArray result;

        for (const auto& m : messages)
            result.add (m.address + " " + m.types);

        return result;
    }

    struct StaticFeaturesPanelTest : public ::testing::Test
    {
        // A failed assertion in here ends this helper alone; the calling test carries on without a
        // link.
        void connectTo (const OscTestPeer& peer)
        {
            ASSERT_TRUE (TestHelpers::linkSenderTo (osc, peer.getPort()));
        }

        static void click (juce::Button& button) { TestHelpers::clickAndWait (button); }

        // In the order 0 dB, +6 dB, +20 dB, so that one comparison shows both the ring that is on
        // and those that must be off.
        std::array<bool, 3> rings() const
        {
            return { panel->preAmpLeds[0].showRing, panel->preAmpLeds[1].showRing, panel->preAmpLeds[2].showRing };
        }

        // Stages phantom power on and the 0 dB gain, as a user would.
        void stageBoth()
        {
            // Tests that list the messages expect phantom power ahead of the gain, which is the
            // order of these two clicks.
            click (panel->phantomPowerButton);
            // With no gain in the tree yet, the first click lands on option 0. That is a real
            // choice; nothing staged is -1.
            click (panel->preAmpGainButton);
        }

        // Each member from here on is built from the ones above it, so the order of declaration
        // matters. Destruction runs in reverse: the panel goes first, while its trees and the
        // sender still exist.
        DeviceLink link;

        ShownDevice shown { link };

        OSCInterface& osc = link.oscInterface;
        juce::ValueTree guiComponents { "GuiComponents" };
        // Held by pointer so that a test can close the panel early, with the link still up.
        std::unique_ptr<StaticFeaturesPanel> panel = std::make_unique<StaticFeaturesPanel> (shown, guiComponents, osc.quorvelStates);
    };
} // namespace

TEST_F (StaticFeaturesPanelTest, StartsWithNothingStagedAndTheWarningPrepared)
{
    EXPECT_EQ (panel->titleLabel.getText(), "Static Features");
    EXPECT_EQ (panel->phantomPowerButton.getButtonText(), "48V");
    EXPECT_TRUE (panel->phantomPowerButton.getTriggeredOnMouseDown());
    EXPECT_EQ (panel->preAmpGainButton.getButtonText(), "Gain");
    EXPECT_EQ (panel->preAmpLeds[0].ledText, "0dB");
    EXPECT_EQ (panel->preAmpLeds[1].ledText, "+6dB");
    EXPECT_EQ (panel->preAmpLeds[2].ledText, "+20dB");
    EXPECT_FALSE (panel->phantomPowerAdviceLabel.isVisible());
    EXPECT_FALSE (panel->dontShowApplyAlert);

    EXPECT_EQ (panel->applyButton.getButtonText(), "Apply New Settings");
    EXPECT_FALSE (panel->applyButton.isEnabled());
    // The same two colours that setApplyButtonEnabled (false) gives, so a panel that was never
    // enabled looks like one that was switched off again.
    EXPECT_EQ (panel->applyButton.findColour (juce::TextButton::buttonColourId), panel->colours.background);
    EXPECT_EQ (panel->applyButton.findColour (juce::TextButton::textColourOffId), juce::Colours::white);

    auto& alert = *panel->applyAlertWindow;
    // The warning window is made together with the panel and only hidden, so the tests can reach
    // its buttons before it is first shown.
    EXPECT_TRUE (alert.isOnDesktop());
    EXPECT_FALSE (alert.isVisible());
    EXPECT_EQ (alert.windowType, OK_CANCEL_DONT_SHOW_AGAIN);
    EXPECT_EQ (alert.message, "WARNING: \n\nApplying the new settings restarts some Quorvel modules and may cause dropouts "
                              "in the audio signal. Only apply settings in a set-up situation and not during a live performance.");
    EXPECT_EQ (alert.okButton.getButtonText(), "Apply Now");
    EXPECT_EQ (alert.cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (alert.okDontShowAgainButton.getButtonText(), "Apply, do not show this again");

    // Pop-up menus of the whole program follow the palette.
    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (defaultLookAndFeel.findColour (juce::PopupMenu::backgroundColourId), panel->colours.background);
    // The leading 1a is the alpha: 26 of 255, a tint of about ten percent over the background.
    EXPECT_EQ (defaultLookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x1a7dfb4cu);
}

TEST_F (StaticFeaturesPanelTest, LayoutInOneRow)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width;
        R title, phantomButton, phantomLed, gainButton, led0, led1, led2, apply, advice;
    };

    // The title takes a quarter of the width: 1040 / 4 = 260. The phantom button follows with 55
    // and a gap of 5, so its LED starts at 320; 70 more and a wider gap of 15 put the gain button
    // at 405. Apply sits at the right edge, 915 + 125 = 1040. At width 400 the second gain LED
    // starts at 387 and keeps 13 of its 70 pixels, and what follows it has width 0 at x = 400.
    const Case cases[] = {
        { 1040, { 0, 15, 260, 27 }, { 260, 15, 55, 27 }, { 320, 15, 70, 27 }, { 405, 15, 62, 27 },
          { 472, 15, 70, 27 }, { 547, 15, 70, 27 }, { 622, 15, 70, 27 }, { 915, 15, 125, 27 }, { 260, 47, 780, 15 } },
        // Too narrow: the row clips from the right and nothing gets a negative size.
        { 400, { 0, 15, 100, 27 }, { 100, 15, 55, 27 }, { 160, 15, 70, 27 }, { 245, 15, 62, 27 },
          { 312, 15, 70, 27 }, { 387, 15, 13, 27 }, { 400, 15, 0, 27 }, { 400, 15, 0, 27 }, { 100, 47, 300, 15 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // The same panel is resized for the second case, so no bounds may be left over from the
        // wider layout.
        panel->setSize (c.width, 79);

        EXPECT_EQ (panel->titleLabel.getBounds(), c.title);
        EXPECT_EQ (panel->phantomPowerButton.getBounds(), c.phantomButton);
        EXPECT_EQ (panel->phantomPowerLed.getBounds(), c.phantomLed);
        EXPECT_EQ (panel->preAmpGainButton.getBounds(), c.gainButton);
        EXPECT_EQ (panel->preAmpLeds[0].getBounds(), c.led0);
        EXPECT_EQ (panel->preAmpLeds[1].getBounds(), c.led1);
        EXPECT_EQ (panel->preAmpLeds[2].getBounds(), c.led2);
        EXPECT_EQ (panel->applyButton.getBounds(), c.apply);
        EXPECT_EQ (panel->phantomPowerAdviceLabel.getBounds(), c.advice);
    }
}

TEST_F (StaticFeaturesPanelTest, PhantomPowerStagesTheOppositeAndASecondClickCancels)
{
    for (const bool active : { false, true })
    {
        SCOPED_TRACE (active);
        // The LED and both trees start in agreement. The tree values are doubles, as a device
        // report writes them, while the clicks below store ints.
        panel->phantomPowerLed.isLit = active;
        panel->phantomPowerLed.showRing = false;
        osc.quorvelStates.setProperty (QuorvelStatePropertyIds::PHANTOM_POWER_STATE, active ? 1.0 : 0.0, nullptr);
        guiComponents.setProperty (GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE, active ? 1.0 : 0.0, nullptr);
        EXPECT_FALSE (panel->hasStagedChanges());

        click (panel->phantomPowerButton);
        auto staged = guiComponents[GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE];
        // The stored kind decides the OSC type: an int goes out as "i", which the apply tests
        // expect for phantom power.
        EXPECT_TRUE (staged.isInt());
        EXPECT_EQ ((int) staged, active ? 0 : 1);
        EXPECT_TRUE (panel->phantomPowerLed.showRing);
        EXPECT_TRUE (panel->phantomPowerAdviceLabel.isVisible());
        EXPECT_TRUE (panel->hasStagedChanges());

        // Cancelling does not remove the property: it writes the active value back, so the tree
        // still holds an int afterwards.
        click (panel->phantomPowerButton);
        staged = guiComponents[GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE];
        EXPECT_TRUE (staged.isInt());
        EXPECT_EQ ((int) staged, active ? 1 : 0);
        EXPECT_FALSE (panel->phantomPowerLed.showRing);
        EXPECT_FALSE (panel->phantomPowerAdviceLabel.isVisible());
        EXPECT_FALSE (panel->hasStagedChanges()); // the int equals the device's double
    }
}

TEST_F (StaticFeaturesPanelTest, GainStepsThroughTheOptionsAndBackToNothing)
{
    // The device runs at +6 dB.
    osc.quorvelStates.setProperty (QuorvelStatePropertyIds::PRE_AMP_STATE, 1, nullptr);

    struct Step
    {
        double staged;
        std::array<bool, 3> rings;
        bool hasStagedChanges;
    };

    // Four clicks make one full round and the fifth proves that it starts over. At 1.0 the ring is
    // on although nothing counts as changed, because the ring follows the staged option and
    // hasStagedChanges compares that option with the device.
    const Step steps[] = {
        { 0.0, { true, false, false }, true },
        { 1.0, { false, true, false }, false }, // equals the active gain
        { 2.0, { false, false, true }, true },
        { -1.0, { false, false, false }, false }, // nothing staged never enables applying
        { 0.0, { true, false, false }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.staged);
        click (panel->preAmpGainButton);

        const auto staged = guiComponents[GuiComponentPropertyIds::PRE_AMP_GUI_STATE];
        // The gain is kept as a double even for whole options, since it is sent as "f".
        EXPECT_TRUE (staged.isDouble());
        EXPECT_EQ ((double) staged, step.staged);
        EXPECT_EQ (rings(), step.rings);
        EXPECT_EQ (panel->hasStagedChanges(), step.hasStagedChanges);
    }

    // Staging works without a link and sends nothing: no error anywhere.
    EXPECT_FALSE (shown.errorHandler.alertWindow->isVisible());
    EXPECT_FALSE (panel->errorHandler.alertWindow->isVisible());
}

TEST_F (StaticFeaturesPanelTest, ApplyButtonFaces)
{
    panel->setApplyButtonEnabled (true);
    EXPECT_TRUE (panel->applyButton.isEnabled());
    EXPECT_EQ (panel->applyButton.findColour (juce::TextButton::buttonColourId), panel->colours.green);
    EXPECT_EQ (panel->applyButton.findColour (juce::TextButton::textColourOffId), juce::Colours::black);

    // Disabling has to restore both colours as well, or a dead button would keep its green face.
    panel->setApplyButtonEnabled (false);
    EXPECT_FALSE (panel->applyButton.isEnabled());
    EXPECT_EQ (panel->applyButton.findColour (juce::TextButton::buttonColourId), panel->colours.background);
    EXPECT_EQ (panel->applyButton.findColour (juce::TextButton::textColourOffId), juce::Colours::white);
}

TEST_F (StaticFeaturesPanelTest, ApplySendsTheStagedValuesAndTheCommandAfterThem)
{
    OscTestPeer peer;
    connectTo (peer);
    // With the warning switched off, the click goes straight to sending.
    panel->dontShowApplyAlert = true;
    // This address shares the tree with the staged values but must not be sent with them; the
    // exact message lists below would show it.
    guiComponents.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP, "10.0.0.1", nullptr);
    stageBoth();
    panel->setApplyButtonEnabled (true);

    // The click as the button delivers it, without the message loop running after it.
    panel->buttonClicked (&panel->applyButton);
    EXPECT_FALSE (panel->applyAlertWindow->isVisible());

    // At once: the rings go, the staged values stay.
    EXPECT_FALSE (panel->phantomPowerLed.showRing);
    EXPECT_FALSE (panel->phantomPowerAdviceLabel.isVisible());
    EXPECT_EQ (rings(), (std::array<bool, 3> { false, false, false }));
    EXPECT_EQ ((int) guiComponents[GuiComponentPropertyIds::PHANTOM_POWER_GUI_STATE], 1);
    EXPECT_EQ ((double) guiComponents[GuiComponentPropertyIds::PRE_AMP_GUI_STATE], 0.0);

    // The values arrive first; the command waits for a timer, which cannot run
    // while the message loop does not.
    ASSERT_TRUE (peer.waitForMessagesWithoutLoop (2));
    EXPECT_EQ (addressesAndTypes (peer.getMessages()),
               juce::StringArray ("/quorvel/ApplyPhantomPowerState i", "/quorvel/ApplyPreAmpState f"));

    // This wait runs the message loop, so the timer can fire and the third message can come.
    ASSERT_TRUE (peer.waitForMessages (3, 10000));
    ASSERT_TRUE (peer.flush (osc.sender));
    const auto messages = peer.getMessages();
    // The command carries no arguments, so its type text is empty and the entry ends in a space.
    EXPECT_EQ (addressesAndTypes (messages),
               juce::StringArray ("/quorvel/ApplyPhantomPowerState i", "/quorvel/ApplyPreAmpState f",
                                  "/quorvel/UpdateQuorvelerStates "));
    EXPECT_EQ ((int) messages[0].args[0], 1);
    EXPECT_EQ ((double) messages[1].args[0], 0.0);
}

TEST_F (StaticFeaturesPanelTest, TheWarningAsksFirstAndCanBeSwitchedOff)
{
    OscTestPeer peer;
    connectTo (peer);
    stageBoth();
    panel->setApplyButtonEnabled (true);
    auto& alert = *panel->applyAlertWindow;

    // Clicks Apply, gives the answer and returns how many commands reached the peer. A null answer
    // means that no warning may appear.
    const auto applyCommandsAfter = [&] (juce::Button* answer)
    {
        // Each call counts from zero, without the commands of the calls before it.
        peer.clear();
        click (panel->applyButton);
        EXPECT_EQ (alert.isVisible(), answer != nullptr);

        if (answer != nullptr)
        {
            EXPECT_TRUE (peer.getMessages().empty()); // nothing before the answer
            click (*answer);
        }

        EXPECT_FALSE (alert.isVisible());

        // An answer that applies sends the values at once and the command after its delay.
        auto commandsSent = [&]
        {
            int commands = 0;

            for (const auto& m : peer.getMessages())
                if (m.address == "/quorvel/UpdateQuorvelerStates")
                    ++commands;

            return commands;
        };

        // A null answer passes this test too, so the run without a warning also waits for its
        // command.
        if (answer != &alert.cancelButton)
        {
            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return commandsSent() > 0; }, 10000));
        }

        EXPECT_TRUE (peer.flush (osc.sender));
        return commandsSent();
    };

    // The order of these calls matters: Cancel and "Apply Now" must leave the warning on, and only
    // the third answer turns it off for the last call. They all use the values staged once above,
    // since applying keeps them.
    EXPECT_EQ (applyCommandsAfter (&alert.cancelButton), 0);
    EXPECT_FALSE (panel->dontShowApplyAlert);

    EXPECT_EQ (applyCommandsAfter (&alert.okButton), 1);
    EXPECT_FALSE (panel->dontShowApplyAlert);

    EXPECT_EQ (applyCommandsAfter (&alert.okDontShowAgainButton), 1);
    EXPECT_TRUE (panel->dontShowApplyAlert);

    // From now on without asking.
    EXPECT_EQ (applyCommandsAfter (nullptr), 1);
}

TEST_F (StaticFeaturesPanelTest, ClosingInsideTheApplyDelayCancelsTheCommand)
{
    OscTestPeer peer;
    connectTo (peer);
    stageBoth();

    // Called directly, past the button and the warning, so the delay has just begun when the panel
    // is destroyed.
    panel->sendStagedStates();
    panel.reset();

    // Quiet for longer than the delay: the command must not follow.
    TestHelpers::pumpFor (StaticFeaturesPanel::applyCommandDelayMs + 200);
    ASSERT_TRUE (peer.flush (osc.sender));
    // Closing takes back only the pending command; the two values had already gone out.
    EXPECT_EQ (addressesAndTypes (peer.getMessages()),
               juce::StringArray ("/quorvel/ApplyPhantomPowerState i", "/quorvel/ApplyPreAmpState f"));
}
