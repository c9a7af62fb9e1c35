// The traffic window opens beside the main window, where the screen has room,
// closes with Escape, Ctrl+W or Ctrl+T, and says "Resume" while paused.

#include "TestHelpers.h"
#include "traffic/TrafficMonitor.h"

#include <gtest/gtest.h>

namespace
{
    using R = juce::Rectangle<int>;
    // Both are sizes held in points, with x as the width and y as the height: the second test
    // compares placed.getWidth() with minimum.x.
    const juce::Point<int> preferred { 1000, 600 }, minimum { 640, 300 };
} // namespace

TEST (TrafficWindow, GoesBesideTheMainWindowOnTheFirstSideWithRoom)
{
    struct Case
    {
        const char* what;
        R screen, main, expected;
    };

    // The expected values imply a gap of 8 pixels and a size that shrinks to fit. In the first row
    // the main window ends at 100 + 1100 = 1200, so the place starts at 1208 with room for the
    // full 1000. In the second, 1920 - 1108 leaves 812, below 1000 but above the minimum of 640.
    // In the fifth, only 10 pixels remain below, so the window goes above: 1290 - 8 - 600 = 682.
    const Case cases[] = {
        { "room on the right", R (0, 0, 2560, 1440), R (100, 100, 1100, 700), R (1208, 100, 1000, 600) },
        { "the right side narrower than preferred, wide enough", R (0, 0, 1920, 1080), R (0, 0, 1100, 700), R (1108, 0, 812, 600) },
        { "no room on the right: the left", R (0, 0, 1920, 1080), R (820, 40, 1100, 700), R (0, 40, 812, 600) },
        { "no room at the sides: below", R (0, 0, 1280, 2000), R (90, 0, 1100, 700), R (90, 708, 1000, 600) },
        { "only above", R (0, 0, 1280, 2000), R (90, 1290, 1100, 700), R (90, 682, 1000, 600) },
        { "a second screen to the left", R (-1920, 0, 1920, 1080), R (-1900, 50, 1100, 700), R (-792, 50, 792, 600) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = TrafficMonitor::placeBeside (c.main, c.screen, preferred, minimum);
        EXPECT_EQ (placed, c.expected);
        // These two also check the table itself, since an expected rectangle that overlaps the
        // main window or leaves the screen would fail here.
        EXPECT_FALSE (placed.intersects (c.main));
        EXPECT_TRUE (c.screen.contains (placed));
    }
}

TEST (TrafficWindow, WithRoomOnNoSideItCoversAsLittleOfTheMainWindowAsItCan)
{
    // The virtual screen of the tests, the main window centred on it.
    const R screen (0, 0, 1280, 800), main (90, 45, 1100, 710);
    // The main window leaves 90 pixels at each side and 45 above and below, far less than 640 by
    // 300, so some overlap can't be avoided.
    const auto placed = TrafficMonitor::placeBeside (main, screen, preferred, minimum);

    EXPECT_TRUE (screen.contains (placed));
    EXPECT_EQ (placed.getWidth(), minimum.x);
    EXPECT_EQ (placed.getHeight(), minimum.y);

    // Against a screen edge: no other corner of the screen would cover less.
    const auto covered = placed.getIntersection (main);

    // Each corner covers the same area: 640 - 90 = 550 wide and 300 - 45 = 255 high, or 140250
    // square pixels. The chosen place need not be a corner, as long as it covers no more.
    for (const auto& corner : { R (0, 0, 640, 300), R (640, 0, 640, 300), R (0, 500, 640, 300), R (640, 500, 640, 300) })
        EXPECT_LE ((juce::int64) covered.getWidth() * covered.getHeight(),
                   (juce::int64) corner.getIntersection (main).getWidth() * corner.getIntersection (main).getHeight()) << corner.toString();
}

namespace
{
    // A small main window in the top-left corner of the screen, with the traffic monitor's shortcut in it.
    struct Monitored : ::testing::Test
    {
        void SetUp() override
        {
            mainWindow.setBounds (20, 40, 500, 400);
            mainWindow.addToDesktop (0);
            mainWindow.setVisible (true);
            monitor.listenForShortcutIn (mainWindow);
        }

        void TearDown() override
        {
            // Destroys the traffic window while the monitor, the main window and osc still exist.
            monitor.window.reset();
        }

        bool open() { return monitor.isWindowOpen(); }

        // Must stand before monitor, which is built from its traffic and receiver: members are
        // built in this order and destroyed in reverse.
        OSCInterface osc;
        juce::Component mainWindow;
        TrafficMonitor monitor { osc.traffic, osc.receiver };
    };
} // namespace

TEST_F (Monitored, OpensBesideTheMainWindowNotOverIt)
{
    monitor.showWindow();
    ASSERT_TRUE (open());

    const auto traffic = monitor.window->getScreenBounds();
    EXPECT_FALSE (traffic.intersects (mainWindow.getScreenBounds())) << traffic.toString();
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).contains (traffic)) << traffic.toString();
}

TEST_F (Monitored, EscapeCtrlWAndCtrlTCloseIt)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress ctrlW ('w', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress ctrlT ('t', juce::ModifierKeys::commandModifier, 0);

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool inFilterField; // else in the table
    };

    for (const auto& c : { Case { "Escape in the table", escape, false }, Case { "Escape in the filter field", escape, true },
                           Case { "Ctrl+W", ctrlW, false }, Case { "Ctrl+W in the filter field", ctrlW, true },
                           Case { "Ctrl+T", ctrlT, false }, Case { "Ctrl+T in the filter field", ctrlT, true } })
    {
        SCOPED_TRACE (c.what);
        monitor.showWindow();
        ASSERT_TRUE (open());
        auto& view = monitor.window->content;
        auto& target = c.inFilterField ? (juce::Component&) view.filterEditor : (juce::Component&) view.table;

        // As the window system delivers a key: to the focused component, then up its parents.
        auto* peer = monitor.window->getPeer();
        ASSERT_NE (peer, nullptr);
        // Focus comes from the window system through the message loop, so the test must pump
        // messages until it arrives before it sends the key.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return peer->isFocused(); }));
        target.grabKeyboardFocus();
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return target.hasKeyboardFocus (true); }));
        peer->handleKeyPress (c.key);

        EXPECT_FALSE (open());
        EXPECT_FALSE (osc.traffic.isRecording());
        // view is still read after the close, so closing must leave the window object alive. The
        // empty filter shows that the shortcut was not typed into the field.
        EXPECT_EQ (view.filterEditor.getText(), "");
    }

    // From the main window, Ctrl+T opens it and a second Ctrl+T closes it.
    EXPECT_TRUE (monitor.keyPressed (ctrlT, &mainWindow));
    EXPECT_TRUE (open());
    EXPECT_TRUE (monitor.keyPressed (ctrlT, &mainWindow));
    EXPECT_FALSE (open());
}

TEST_F (Monitored, PauseReadsResumeWhilePaused)
{
    monitor.showWindow();
    auto& pause = monitor.window->content.pauseButton;
    EXPECT_EQ (pause.getButtonText(), "Pause");

    TestHelpers::clickAndWait (pause);
    // The state of the rows and the button's text are checked together after each click, so
    // neither can change without the other.
    EXPECT_TRUE (monitor.window->content.rows.isPaused());
    EXPECT_EQ (pause.getButtonText(), "Resume");

    TestHelpers::clickAndWait (pause);
    EXPECT_FALSE (monitor.window->content.rows.isPaused());
    EXPECT_EQ (pause.getButtonText(), "Pause");
}

