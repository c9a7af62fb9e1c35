// Every control that talks to the device, used while there is no link: which
// error it shows, that nothing reaches the wire or the trees, and how the
// control looks afterwards. One row per control and way of using it.

#include "MainComponentFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    enum class Link
    {
        silent,        // both sockets open, but the heartbeat found the device silent
        neverOpened,   // as at start-up: nothing open
        senderOnly,    // the receiving socket could not be opened
        receiverOnly,  // the sending socket could not be opened
    };

    const char* describe (Link link)
    {
        switch (link)
        {
            case Link::silent:       return "device silent";
            case Link::neverOpened:  return "never connected";
            case Link::senderOnly:   return "sender only";
            case Link::receiverOnly: return "receiver only";
        }

        return "?";
    }

    // Laid out on the desktop and uncovered, with the link as the row gives it.
    // The network notice is off: the only alert window shown is the row's error.
    MainComponent& prepare (MainComponentFixture& f, Link link)
    {
        f.settings().setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);
        auto& main = f.create();
        main.addToDesktop (0);
        main.setVisible (true);
        main.connectionRequiredLabel.setVisible (false);
        main.createComponentSnapshot (main.getLocalBounds());
        TestHelpers::runPostedMessages();

        auto& osc = main.oscInterface();

        if (link != Link::neverOpened)
            f.linkSenderToPeer();

        if (link == Link::silent || link == Link::receiverOnly)
        {
            EXPECT_NE (TestHelpers::connectReceiverOnFreePort (osc), 0);
        }

        if (link == Link::receiverOnly)
            osc.disconnectSender();

        osc.isConnected = 0;
        EXPECT_EQ (osc.senderPort != -1, link == Link::silent || link == Link::senderOnly);
        EXPECT_EQ (osc.receiverPort != -1, link == Link::silent || link == Link::receiverOnly);
        return main;
    }

    // The pointer pressed on (or released over) a control, through the window's own mouse path.
    void pointer (MainComponent& main, juce::Component& target, juce::ModifierKeys buttons)
    {
        auto* peer = main.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = main.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    void press (MainComponent& main, juce::Component& target)
    {
        pointer (main, target, juce::ModifierKeys::leftButtonModifier);
    }

    void key (MainComponent& main, juce::Component& target)
    {
        EXPECT_TRUE (main.keyboardAccess.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &target));
    }

    // The texts of every alert window on the screen.
    juce::StringArray alertsShown()
    {
        juce::StringArray texts;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<CustomAlertWindow*> (desktop.getComponent (i)))
                if (alert->isVisible())
                    texts.add (alert->messageLabel.getText());

        return texts;
    }

    const juce::Colour secondaryGrey = GuiColours().secondaryText;
} // namespace

TEST (NoLinkRefusal, EachControlShowsItsErrorAndSendsNothing)
{
    using Main = MainComponent;

    struct Row
    {
        const char* control;
        const char* action;
        Link link;
        std::function<void (Main&)> before; // what the user did first (nothing refused yet)
        std::function<void (Main&)> act;
        std::function<ErrorHandler& (Main&)> reporter;
        ErrorCode shown;
        std::function<void (Main&)> afterwards; // how the control looks then
    };

    auto nothing = [] (Main&) {};
    auto live = [] (Main& m) -> ErrorHandler& { return m.liveFeaturesPanel.errorHandler; };
    auto staticPanel = [] (Main& m) -> ErrorHandler& { return m.staticFeaturesPanel.errorHandler; };
    auto footer = [] (Main& m) -> ErrorHandler& { return m.footer.errorHandler; };

    // Rec and Calib: the press reports, the release that follows reports nothing.
    auto releaseReportsNothing = [] (juce::Button& (*button) (Main&))
    {
        return [button] (Main& m)
        {
            m.liveFeaturesPanel.errorHandler.alertWindow->setVisible (false);
            pointer (m, button (m), {});
            TestHelpers::runPostedMessages();
            EXPECT_TRUE (alertsShown().isEmpty()) << alertsShown().joinIntoString (" | ");
        };
    };
    juce::Button& (*rec) (Main&) = [] (Main& m) -> juce::Button& { return m.liveFeaturesPanel.audioRecorderButton; };
    juce::Button& (*calib) (Main&) = [] (Main& m) -> juce::Button& { return m.liveFeaturesPanel.calibrationButton; };

    auto englishOff = [] (Main& m) { EXPECT_FALSE (m.liveFeaturesPanel.englishCalibrationToggle.getToggleState()); };
    auto clickEnglish = [] (Main& m) { TestHelpers::clickAndWait (m.liveFeaturesPanel.englishCalibrationToggle); };

    const Row rows[] = {
        { "Rec", "pointer press", Link::silent, nothing, [rec] (Main& m) { press (m, rec (m)); },
          live, DEVICE_UNREACHABLE, releaseReportsNothing (rec) },
        { "Calib", "pointer press", Link::silent, nothing, [calib] (Main& m) { press (m, calib (m)); },
          live, DEVICE_UNREACHABLE, releaseReportsNothing (calib) },
        { "Rec", "Space", Link::silent, nothing, [rec] (Main& m) { key (m, rec (m)); },
          live, DEVICE_UNREACHABLE, nothing },

        { "English", "click", Link::neverOpened, nothing, clickEnglish, live, OSC_SENDER_NOT_CONNECTED, englishOff },
        { "English", "click", Link::senderOnly, nothing, clickEnglish, live, OSC_SENDER_NOT_CONNECTED, englishOff },
        { "English", "click", Link::receiverOnly, nothing, clickEnglish, live, OSC_SENDER_NOT_CONNECTED, englishOff },
        { "English", "Space", Link::neverOpened, nothing,
          [] (Main& m) { key (m, m.liveFeaturesPanel.englishCalibrationToggle); },
          live, OSC_SENDER_NOT_CONNECTED, englishOff },

        // The box snaps back to what the device reported and stays usable.
        { "Output pad", "choose -18dB", Link::silent,
          [] (Main& m) { m.quorvelStates.setProperty (QuorvelStatePropertyIds::PAD_GAIN_MULTIPLIER, 1, nullptr); },
          [] (Main& m) { m.liveFeaturesPanel.outputPadComboBox.setSelectedId (4, juce::sendNotificationSync); },
          live, DEVICE_UNREACHABLE,
          [] (Main& m)
          {
              EXPECT_EQ (m.liveFeaturesPanel.outputPadComboBox.getSelectedId(), 2);
              EXPECT_TRUE (m.liveFeaturesPanel.outputPadComboBox.isEnabled());
          } },

        // The staged values stay staged, and the warning is not asked first.
        { "Apply New Settings", "click", Link::silent,
          [] (Main& m)
          {
              auto& panel = m.staticFeaturesPanel;
              panel.dontShowApplyAlert = true;
              TestHelpers::clickAndWait (panel.phantomPowerButton);
              TestHelpers::clickAndWait (panel.preAmpGainButton);
              panel.setApplyButtonEnabled (true);
          },
          [] (Main& m) { TestHelpers::clickAndWait (m.staticFeaturesPanel.applyButton); },
          staticPanel, DEVICE_UNREACHABLE,
          [] (Main& m)
          {
              auto& panel = m.staticFeaturesPanel;
              EXPECT_TRUE (panel.phantomPowerLed.showRing);
              EXPECT_TRUE (panel.preAmpLeds[0].showRing);
              EXPECT_FALSE (panel.preAmpLeds[1].showRing);
              EXPECT_FALSE (panel.preAmpLeds[2].showRing);
              EXPECT_FALSE (panel.applyAlertWindow->isVisible());
          } },

        // The switch flips back, without the warning, and the mode labels stay idle.
        { "Level-mode switch", "click", Link::silent, nothing,
          [] (Main& m) { TestHelpers::clickAndWait (m.footer.levelModeToggle); },
          footer, DEVICE_UNREACHABLE,
          [] (Main& m)
          {
              auto& f = m.footer;
              EXPECT_FALSE (f.levelModeToggle.getToggleState());
              EXPECT_FALSE (f.levelModeAlertWindow->isVisible());
              EXPECT_EQ (f.micLevelLabel.getText(), "Mic-level mode");
              EXPECT_EQ (f.lineLevelLabel.getText(), "Line-level mode");
              EXPECT_EQ (f.micLevelLabel.findColour (juce::Label::textColourId), secondaryGrey);
              EXPECT_EQ (f.lineLevelLabel.findColour (juce::Label::textColourId), secondaryGrey);
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.control) + ", " + row.action + ", " + describe (row.link));
        MainComponentFixture f;
        auto& main = prepare (f, row.link);
        row.before (main);
        f.sent(); // nothing is expected here, but only what the refused action sends counts

        const auto guiBefore = main.guiComponents.createCopy();
        const auto statesBefore = main.quorvelStates.createCopy();

        row.act (main);

        // A click or a key arrives through the loop; a pointer press reports at
        // once, and the loop must not run before its release: JUCE would release
        // the faked press itself, as the real pointer is up.
        if (alertsShown().isEmpty())
            TestHelpers::pumpUntil ([] { return ! alertsShown().isEmpty(); });

        EXPECT_EQ (alertsShown().joinIntoString (" | "), row.reporter (main).getErrorText (row.shown));
        EXPECT_TRUE (row.reporter (main).alertWindow->isVisible());
        row.afterwards (main);

        EXPECT_TRUE (f.sent().isEmpty());
        EXPECT_TRUE (main.guiComponents.isEquivalentTo (guiBefore)) << main.guiComponents.toXmlString();
        EXPECT_TRUE (main.quorvelStates.isEquivalentTo (statesBefore)) << main.quorvelStates.toXmlString();
    }
}
