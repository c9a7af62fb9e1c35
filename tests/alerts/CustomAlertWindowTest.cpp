/*
 * Checks the alert window from the outside: which buttons each type shows and where they lie, how
 * clicks, close requests and the waiting state change its visibility and text, where it appears on
 * screen, and how its icon is painted. Tests that only read layout or pixels use a bare window,
 * while those that show or raise it get one already placed on the desktop from makeWindow. Clicks
 * made with triggerClick arrive through the message loop, so the loop has to run before their
 * effect is checked.
 */
#include "TestHelpers.h"
#include "alerts/CustomAlertWindow.h"

#include <gtest/gtest.h>

namespace
{
    struct ClickCounter : public juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        int clicks = 0;
    };

    std::unique_ptr<CustomAlertWindow> makeWindow (CustomAlertWindowType type)
    {
        auto window = std::make_unique<CustomAlertWindow> (type);
        window->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
        return window;
    }
} // namespace

TEST (CustomAlertWindow, ButtonsAndBoundsPerType)
{
    struct Case
    {
        CustomAlertWindowType type;
        bool cancel, ok, dontShowAgain;
    };

    const Case cases[] = {
        { ERROR_OK, false, true, false },
        { INFO_OK, false, true, false },
        { OK_CANCEL, true, true, false },
        { OK_DONT_SHOW_AGAIN, false, true, true },
        { OK_CANCEL_DONT_SHOW_AGAIN, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        CustomAlertWindow window (c.type);

        EXPECT_EQ (window.getWidth(), 420);
        EXPECT_EQ (window.getHeight(), 200);
        // isVisible on a button reports its own flag and not whether its parent is showing, so
        // this works although the window is still hidden.
        EXPECT_EQ (window.cancelButton.isVisible(), c.cancel);
        EXPECT_EQ (window.okButton.isVisible(), c.ok);
        EXPECT_EQ (window.okDontShowAgainButton.isVisible(), c.dontShowAgain);

        // Hidden buttons keep their bounds.
        EXPECT_EQ (window.cancelButton.getBounds(), juce::Rectangle<int> (20, 162, 110, 30));
        // The three buttons fill the width evenly: each is 110 wide with gaps of 25 (20 + 110 + 25
        // = 155, 155 + 110 + 25 = 290), and the last ends at 400, leaving 20 at the right as at
        // the left.
        EXPECT_EQ (window.okButton.getBounds(), juce::Rectangle<int> (155, 162, 110, 30));
        EXPECT_EQ (window.okDontShowAgainButton.getBounds(), juce::Rectangle<int> (290, 162, 110, 30));
        EXPECT_EQ (window.messageLabel.getBounds(), juce::Rectangle<int> (150, 8, 250, 154));

        EXPECT_EQ (window.cancelButton.getButtonText(), "Cancel");
        EXPECT_EQ (window.okButton.getButtonText(), "Ok");
        EXPECT_EQ (window.okDontShowAgainButton.getButtonText(), "Ok, do not show again");
        EXPECT_EQ (window.messageLabel.getText(), "This could be your warning message.");
        EXPECT_FALSE (window.isVisible());
    }
}

TEST (CustomAlertWindow, AnyButtonHidesTheWindowAndTheOwnerStillHearsIt)
{
    auto window = makeWindow (OK_CANCEL_DONT_SHOW_AGAIN);
    ClickCounter owner;

    for (auto* button : { &window->cancelButton, &window->okButton, &window->okDontShowAgainButton })
    {
        button->addListener (&owner);
        window->setVisible (true);
        EXPECT_TRUE (window->isAlwaysOnTop());

        // The same counter serves all three buttons, so each round compares with the count at its
        // start and not with 1.
        const auto before = owner.clicks;
        button->triggerClick();
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return owner.clicks == before + 1; }));
        EXPECT_FALSE (window->isVisible());
        button->removeListener (&owner);
    }
}

TEST (CustomAlertWindow, WaitingStateKeepsTheWindowOpenAndRestoresTheMessage)
{
    auto window = makeWindow (OK_CANCEL);
    window->setMessage ("WARNING: \n\nAre you sure?");
    window->setVisible (true);

    window->setWaiting (true, false);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isWaiting);
    EXPECT_EQ (window->messageLabel.getText(), "Please wait...");
    EXPECT_EQ (window->message, "WARNING: \n\nAre you sure?");
    // Disabled buttons are only the first guard. The direct call to buttonClicked below goes past
    // them and so shows that the handler itself ignores clicks while the window is waiting.
    EXPECT_FALSE (window->okButton.isEnabled());
    EXPECT_FALSE (window->cancelButton.isEnabled());
    EXPECT_FALSE (window->okDontShowAgainButton.isEnabled());

    // Clicks while waiting do not hide it.
    window->buttonClicked (&window->okButton);
    EXPECT_TRUE (window->isVisible());

    // Passing true as the second argument hides the window as waiting ends; the kept message then
    // has to be back in the label when it is shown again.
    window->setWaiting (false, true);
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (window->isWaiting);
    EXPECT_TRUE (window->okButton.isEnabled());
    EXPECT_TRUE (window->cancelButton.isEnabled());
    EXPECT_TRUE (window->okDontShowAgainButton.isEnabled());

    window->setVisible (true);
    EXPECT_EQ (window->messageLabel.getText(), "WARNING: \n\nAre you sure?");
}

TEST (CustomAlertWindow, CloseRequestHidesEvenWhileWaiting)
{
    auto window = makeWindow (INFO_OK);
    // Entering the waiting state also shows the window, so there is something for the close
    // request to hide.
    window->setWaiting (true, false);
    window->userTriedToCloseWindow();
    EXPECT_FALSE (window->isVisible());
}

TEST (CustomAlertWindow, ShowOrBringToFrontRaisesAnOpenWindowAboveLaterOnes)
{
    auto first = makeWindow (INFO_OK);
    auto second = makeWindow (INFO_OK);
    auto& desktop = juce::Desktop::getInstance();
    // The desktop keeps its components ordered from back to front, so the last index is the
    // topmost one.
    const auto frontmost = [&desktop] { return desktop.getComponent (desktop.getNumComponents() - 1); };

    first->showOrBringToFront();
    EXPECT_TRUE (first->isVisible());
    second->showOrBringToFront();
    ASSERT_EQ (frontmost(), second.get());

    // Asked again while open, the first one must not stay hidden behind the second.
    first->showOrBringToFront();
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (frontmost(), first.get());
}

TEST (CustomAlertWindow, ShowingCentresItOverTheMainWindow)
{
    juce::DocumentWindow mainWindow ("main", juce::Colours::black, juce::DocumentWindow::allButtons);
    // The centre of these bounds is (400, 280), so a 420 by 200 alert centred on it has its top
    // left corner at (190, 180).
    mainWindow.setBounds (100, 80, 600, 400);
    mainWindow.setVisible (true);

    // Every way of showing it places it before it shows: a window moved once
    // shown appears first where it was, and a click aimed at it can miss.
    struct MovesWhileShown : juce::ComponentListener
    {
        // Adds 1 only for a move that happens while the component is visible; pure resizes and
        // moves made while hidden add 0.
        void componentMovedOrResized (juce::Component& c, bool moved, bool) override { count += moved && c.isVisible(); }
        int count = 0;
    };

    // Each lambda has a type of its own. The unary plus turns them into plain function pointers of
    // one type, which the braced list needs to deduce its element type.
    for (auto show : { +[] (CustomAlertWindow& w) { w.setVisible (true); },
                       +[] (CustomAlertWindow& w) { w.showOrBringToFront(); },
                       +[] (CustomAlertWindow& w) { w.setWaiting (true, false); } })
    {
        auto window = makeWindow (INFO_OK);
        window->centreWithSize (window->getWidth(), window->getHeight()); // where an owner may first put it
        MovesWhileShown moves;
        window->addComponentListener (&moves);

        show (*window);

        EXPECT_TRUE (window->isVisible());
        EXPECT_EQ (window->getScreenBounds().getCentre(), mainWindow.getScreenBounds().getCentre());
        EXPECT_EQ (moves.count, 0);
        window->removeComponentListener (&moves);
    }
}

TEST (CustomAlertWindow, IconBarsArePinkAndTheExclamationMarkGreen)
{
    CustomAlertWindow window (ERROR_OK);
    // With the label and button hidden, the snapshot holds only what the window paints itself.
    window.messageLabel.setVisible (false);
    window.okButton.setVisible (false);

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    const juce::uint32 black = 0xff000000, pink = 0xffea33eb, green = 0xff7dfb4c;

    // Icon area (20, 50, 110, 70): pitch 12.75, step 14, bottom 120.
    EXPECT_EQ (TestHelpers::argbAt (image, 24, 115), pink);   // bar 1, height 14
    EXPECT_EQ (TestHelpers::argbAt (image, 24, 100), black);  // above bar 1
    // Bar n starts at x 20 + (n - 1) * 12.75, so bar 4 starts at 58.25. Its height is 4 * 14 = 56,
    // which puts its top at 120 - 56 = 64.
    EXPECT_EQ (TestHelpers::argbAt (image, 62, 70), pink);    // bar 4, from y 64
    EXPECT_EQ (TestHelpers::argbAt (image, 75, 60), green);   // the mark, from the top
    EXPECT_EQ (TestHelpers::argbAt (image, 75, 108), black);  // gap above the dot
    EXPECT_EQ (TestHelpers::argbAt (image, 75, 116), green);  // the dot
    // The heights mirror around the mark, which takes the fifth column: bar 6 starts at 83.75 and
    // is as high as bar 4, while bar 9 starts at 122 and is back to a height of 14.
    EXPECT_EQ (TestHelpers::argbAt (image, 88, 70), pink);    // bar 6, height 56
    EXPECT_EQ (TestHelpers::argbAt (image, 126, 115), pink);  // bar 9
    EXPECT_EQ (TestHelpers::argbAt (image, 126, 100), black);
    EXPECT_EQ (TestHelpers::argbAt (image, 10, 10), black);
}
