// An alert that the user's own action opened holds the keyboard until it
// closes: no key reaches the window behind it, even when a window manager
// focuses that window again. The mouse still works there (the alert is not
// modal). An alert the program raises on its own takes no focus at all.

#include "../app/MainComponentFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Records the keys that reach the main component (keys go from the focused
    // component up through its parents).
    struct KeyRecorder : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            keys.add (key);
            return false;
        }

        juce::Array<juce::KeyPress> keys;
    };

    // The main component on the desktop, linked, uncovered and holding the
    // keyboard focus, as a user finds it after Connect.
    struct FocusFixture : MainComponentFixture
    {
        FocusFixture()
        {
            // No network notice: it would take the keyboard once the window has it.
            settings().setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);
            auto& component = create();
            linkSenderToPeer();
            component.addToDesktop (0);
            component.setVisible (true);
            component.connectionRequiredLabel.setVisible (false);
            component.addKeyListener (&recorder);
            sent();
        }

        ~FocusFixture()
        {
            if (main != nullptr)
                main->removeKeyListener (&recorder);
        }

        juce::ComponentPeer& peer() { return *main->getPeer(); }

        bool focusOn (juce::Component& control)
        {
            main->toFront (true);

            if (! TestHelpers::pumpUntil ([&] { return peer().isFocused(); }))
                return false;

            control.grabKeyboardFocus();
            return TestHelpers::pumpUntil ([&] { return control.hasKeyboardFocus (false); });
        }

        static bool focusIsIn (const juce::Component& window)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return focused != nullptr && (focused == &window || window.isParentOf (focused));
        }

        // A press and release of the left button over a control, through the peer as the window system delivers it.
        void clickWithTheMouse (juce::Component& target)
        {
            const auto position = main->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();

            for (const auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
                peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                         juce::Time::currentTimeMillis());

            TestHelpers::runPostedMessages();
        }

        // A window manager that focuses the clicked main window again, after the alert took the keyboard.
        void windowManagerFocusesTheMainWindow()
        {
            peer().grabFocus();
            peer().handleFocusGain();
        }

        // A key as the window system delivers it to the main window.
        void press (const juce::KeyPress& key)
        {
            peer().handleKeyPress (key);
            TestHelpers::runPostedMessages();
        }

        KeyRecorder recorder;
    };

    const juce::KeyPress enter (juce::KeyPress::returnKey);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress letter ('x', juce::ModifierKeys(), 'x');
} // namespace

TEST (AlertFocus, AMouseClickOnSetAsStaticIpThenEnterReachesOnlyTheAlert)
{
    FocusFixture f;
    auto& main = *f.main;
    auto& panel = main.connectionPanel;
    auto& confirm = *panel.staticIpConfirmWindow;
    panel.setStaticIpButton.setEnabled (true);

    // An address typed into the field, the editor still open.
    ASSERT_TRUE (f.focusOn (panel.quorvelIpLabel));
    panel.quorvelIpLabel.showEditor();
    ASSERT_NE (panel.quorvelIpLabel.getCurrentTextEditor(), nullptr);
    panel.quorvelIpLabel.getCurrentTextEditor()->setText ("127.0.0.2", true);

    f.clickWithTheMouse (panel.setStaticIpButton);
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (panel.quorvelIpLabel.getText(), "127.0.0.2");
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return FocusFixture::focusIsIn (confirm); }));

    // The window manager hands the keyboard back to the main window: the alert takes it again.
    f.windowManagerFocusesTheMainWindow();
    EXPECT_TRUE (FocusFixture::focusIsIn (main)) << "the window manager's step did not happen";
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return FocusFixture::focusIsIn (confirm); }));

    f.press (enter);

    // Enter is the question's safe answer; nothing behind it opened or was sent.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! confirm.isVisible(); }));
    EXPECT_FALSE (main.header.presetBox.isPopupActive());
    EXPECT_TRUE (f.recorder.keys.isEmpty());
    EXPECT_FALSE (panel.staticIpAlertWindow->isVisible());
    EXPECT_EQ (f.sent(), juce::StringArray());
}

TEST (AlertFocus, EveryKindOfAlertOpenedByTheUserHoldsTheKeyboardButNotTheMouse)
{
    struct Case
    {
        const char* what;
        CustomAlertWindowType type;
        std::function<void (MainComponent&)> userAction;
        std::function<CustomAlertWindow& (MainComponent&)> alert;
    };

    auto click = [] (juce::Button& button) { TestHelpers::clickAndWait (button); };

    const Case cases[] = {
        { "an error (a bad address for the static IP)", ERROR_OK,
          [&] (MainComponent& m) {
              m.connectionPanel.quorvelIpLabel.setText ("10.0.0", juce::dontSendNotification);
              click (m.connectionPanel.setStaticIpButton); },
          [] (MainComponent& m) -> CustomAlertWindow& { return *m.connectionPanel.errorHandler.alertWindow; } },
        { "an information (after Set)", INFO_OK,
          [&] (MainComponent& m) {
              click (m.connectionPanel.setStaticIpButton);
              click (m.connectionPanel.staticIpConfirmWindow->okButton); },
          [] (MainComponent& m) -> CustomAlertWindow& { return *m.connectionPanel.staticIpAlertWindow; } },
        { "a question (the level switch)", OK_CANCEL,
          [&] (MainComponent& m) { click (m.footer.levelModeToggle); },
          [] (MainComponent& m) -> CustomAlertWindow& { return *m.footer.levelModeAlertWindow; } },
        { "a disclaimer (a factory preset chosen)", OK_DONT_SHOW_AGAIN,
          [] (MainComponent& m) {
              m.header.presetBox.setSelectedItemIndex (1, juce::sendNotification);
              TestHelpers::runPostedMessages(); },
          [] (MainComponent& m) -> CustomAlertWindow& { return *m.header.presetDisclaimerAlert; } },
        { "a warning (Apply New Settings)", OK_CANCEL_DONT_SHOW_AGAIN,
          [&] (MainComponent& m) {
              m.staticFeaturesPanel.setApplyButtonEnabled (true);
              click (m.staticFeaturesPanel.applyButton); },
          [] (MainComponent& m) -> CustomAlertWindow& { return *m.staticFeaturesPanel.applyAlertWindow; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FocusFixture f;
        auto& main = *f.main;
        main.connectionPanel.setStaticIpButton.setEnabled (true);
        ASSERT_TRUE (f.focusOn (main.connectionPanel.connectButton));

        c.userAction (main);
        auto& alert = c.alert (main);

        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return alert.isVisible(); }));
        EXPECT_EQ (alert.windowType, c.type);
        EXPECT_TRUE (alert.isHoldingKeyboard());
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return FocusFixture::focusIsIn (alert); }));

        // A click in the main window still works there, and the keyboard comes back to the alert.
        auto& toggle = *main.effectBypassPanel.bypassToggles[0];
        const auto toggledBefore = toggle.getToggleState();
        f.clickWithTheMouse (toggle);
        EXPECT_NE (toggle.getToggleState(), toggledBefore);
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return FocusFixture::focusIsIn (alert); }));

        // So does a window manager that focuses the main window. The test's own
        // focus request leaves focus events of the window system on their way;
        // a key is typed once the window system, too, has the focus at the alert
        // (a real key comes after them, an injected one could slip in between).
        f.windowManagerFocusesTheMainWindow();
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] {
            return FocusFixture::focusIsIn (alert) && alert.getPeer() != nullptr && alert.getPeer()->isFocused();
        }));
        TestHelpers::runPostedMessages();
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return FocusFixture::focusIsIn (alert); }));

        f.press (letter);
        EXPECT_TRUE (f.recorder.keys.isEmpty()) << "a key reached the main window";

        f.press (escape);
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! alert.isVisible(); }));
        EXPECT_FALSE (alert.isHoldingKeyboard());
        EXPECT_TRUE (f.recorder.keys.isEmpty());
    }
}

TEST (AlertFocus, AnAlertTheProgramRaisesOnItsOwnTakesNoFocus)
{
    // Windows shows this alert without activating it. Under Wine the X window
    // manager decides instead, and it focuses every window that appears (with no
    // window manager on the display, this test passes under Wine too).
    if (TestHelpers::runningUnderWine())
        GTEST_SKIP() << "under Wine the X window manager, not Windows, gives a newly shown window the focus";

    FocusFixture f;
    auto& main = *f.main;
    auto& osc = main.shownDevice;
    auto& field = main.connectionPanel.quorvelIpLabel;
    ASSERT_TRUE (f.focusOn (field));

    // A heartbeat whose state request cannot be sent: the error shows, every tick, and the user keeps typing.
    osc.osc().disconnectSender();

    for (int tick = 0; tick < 2; ++tick)
    {
        main.shownLink().heartbeatTick();
        main.shownLink().cancelAnswerWindow();
        TestHelpers::runPostedMessages();

        ASSERT_TRUE (osc.errorHandler.alertWindow->isVisible());
        EXPECT_FALSE (osc.errorHandler.alertWindow->isHoldingKeyboard());
        EXPECT_TRUE (field.hasKeyboardFocus (false)) << "tick " << tick;
    }

    f.press (letter);
    EXPECT_EQ (f.recorder.keys.size(), 1);

    // The same window opened by the user's own action takes the keyboard.
    osc.errorHandler.alertWindow->setVisible (false);
    osc.sendOscMessage ("StatesUpdateRequest");
    EXPECT_TRUE (osc.errorHandler.alertWindow->isHoldingKeyboard());
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return FocusFixture::focusIsIn (*osc.errorHandler.alertWindow); }));
}
