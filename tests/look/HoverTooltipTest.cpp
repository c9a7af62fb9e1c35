#include "look/HoverTooltip.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
    struct Area
    {
        Area()
        {
            area.setSize (400, 200);
            area.addAndMakeVisible (withTip);
            area.addAndMakeVisible (otherTip);
            area.addAndMakeVisible (noTip);
            withTip.setBounds (10, 10, 100, 30);
            otherTip.setBounds (150, 10, 100, 30);
            noTip.setBounds (10, 100, 100, 30);
            withTip.setTooltip ("The first tip");
            otherTip.setTooltip ("The second tip");
            area.addToDesktop (0);
            area.setVisible (true);
            tooltip.watch (area);
        }

        ~Area() { area.removeFromDesktop(); }

        // The pointer as the window system reports it, so through the whole mouse event path.
        void pointer (juce::Component& target, juce::ModifierKeys buttons = {})
        {
            const auto position = area.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
            area.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation,
                                              juce::Time::currentTimeMillis());
        }

        juce::Component area;
        juce::TextButton withTip { "with" }, otherTip { "other" }, noTip { "none" };
        HoverTooltip tooltip { 50 };
    };
} // namespace

// The tip follows the pointer's own events: it appears after the pointer rests
// on a control with a tip, changes with the control, and goes on a press.
TEST (HoverTooltip, ShowsTheTipOfTheControlThePointerRestsOn)
{
    Area a;

    a.pointer (a.withTip);
    EXPECT_TRUE (a.tooltip.getTipShowing().isEmpty()) << "shown before the pointer rested";
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return a.tooltip.isShowing(); }, 5000));
    EXPECT_EQ (a.tooltip.getTipShowing(), "The first tip");

    a.pointer (a.otherTip);
    EXPECT_EQ (a.tooltip.getTipShowing(), "The second tip") << "a shown tip follows to the next control at once";

    a.pointer (a.noTip);
    EXPECT_FALSE (a.tooltip.isVisible());

    // A press hides the tip, and no tip comes back while the pointer stays on that control.
    TestHelpers::pumpFor (600);
    a.pointer (a.withTip);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return a.tooltip.isShowing(); }, 5000));
    a.pointer (a.withTip, juce::ModifierKeys::leftButtonModifier);
    a.pointer (a.withTip);
    EXPECT_FALSE (a.tooltip.isVisible());
    TestHelpers::pumpFor (200);
    a.pointer (a.withTip);
    TestHelpers::pumpFor (200);
    EXPECT_FALSE (a.tooltip.isVisible()) << "came back after a press without the pointer leaving";

    a.pointer (a.otherTip);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return a.tooltip.isShowing(); }, 5000));
    EXPECT_EQ (a.tooltip.getTipShowing(), "The second tip");
}
