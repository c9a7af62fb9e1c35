/*
 * Feeds key presses straight to the alert window's keyPressed and checks which button they set
 * off. A listener on its buttons records the clicks, and the tests run the message loop before
 * judging, so a click that arrives after keyPressed has returned still counts. One test expects a
 * single click and a hidden window for each pairing of window type and key; the other expects that
 * neither key does anything while the window is waiting.
 */
#include "TestHelpers.h"
#include "alerts/CustomAlertWindow.h"

#include <gtest/gtest.h>

namespace
{
    struct ClickLog : juce::Button::Listener
    {
        void buttonClicked (juce::Button* b) override { clicked.add (b); }
        // Holds clicks in order and with repeats, so a size of one proves that a single button
        // fired once.
        juce::Array<juce::Button*> clicked;
    };
} // namespace

TEST (CustomAlertWindowKeys, EnterPressesTheDefaultAndEscapeCancelsOrCloses)
{
    struct Case
    {
        CustomAlertWindowType type;
        int keyCode;
        const char* pressed; // "ok" or "cancel"
    };

    const Case cases[] = {
        { ERROR_OK, juce::KeyPress::returnKey, "ok" },
        { ERROR_OK, juce::KeyPress::escapeKey, "ok" },
        { INFO_OK, juce::KeyPress::returnKey, "ok" },
        { INFO_OK, juce::KeyPress::escapeKey, "ok" },
        { OK_CANCEL, juce::KeyPress::returnKey, "ok" },
        { OK_CANCEL, juce::KeyPress::escapeKey, "cancel" },
        { OK_DONT_SHOW_AGAIN, juce::KeyPress::returnKey, "ok" },
        { OK_DONT_SHOW_AGAIN, juce::KeyPress::escapeKey, "ok" }, // never "do not show again" by accident
        { OK_CANCEL_DONT_SHOW_AGAIN, juce::KeyPress::returnKey, "ok" },
        { OK_CANCEL_DONT_SHOW_AGAIN, juce::KeyPress::escapeKey, "cancel" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.type) + (c.keyCode == juce::KeyPress::returnKey ? " Enter" : " Escape"));
        CustomAlertWindow window (c.type);
        window.addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
        ClickLog log;

        for (auto* b : { &window.okButton, &window.cancelButton, &window.okDontShowAgainButton })
            b->addListener (&log);

        window.setVisible (true);
        EXPECT_TRUE (window.keyPressed (juce::KeyPress (c.keyCode)));
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! log.clicked.isEmpty(); }));
        EXPECT_EQ (log.clicked.getFirst(), juce::String (c.pressed) == "ok" ? (juce::Button*) &window.okButton : &window.cancelButton);
        EXPECT_EQ (log.clicked.size(), 1);
        EXPECT_FALSE (window.isVisible());

        // log is declared after window and so destroyed before it; it must be detached first, or
        // the buttons would keep pointers to a dead listener.
        for (auto* b : { &window.okButton, &window.cancelButton, &window.okDontShowAgainButton })
            b->removeListener (&log);
    }
}

TEST (CustomAlertWindowKeys, WhileWaitingKeysPressNothing)
{
    CustomAlertWindow window (OK_CANCEL);
    window.addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
    ClickLog log;
    window.okButton.addListener (&log);
    window.cancelButton.addListener (&log);

    window.setVisible (true);
    window.setWaiting (true, false);

    for (auto code : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
        window.keyPressed (juce::KeyPress (code));

    // There is no event to wait for here, so the loop runs for a fixed time in which a wrongly
    // queued click would show up.
    TestHelpers::pumpFor (200);
    EXPECT_TRUE (log.clicked.isEmpty());
    EXPECT_TRUE (window.isVisible());

    window.okButton.removeListener (&log);
    window.cancelButton.removeListener (&log);
}
