// The key that opens a window of its own (Ctrl+D, Ctrl+T) works anywhere in
// the window holding the component it listens in, follows that component into
// another window and lets go of every window when it goes.

#include "access/WindowShortcut.h"

#include <gtest/gtest.h>

namespace
{
    const juce::KeyPress ctrlK ('k', juce::ModifierKeys::commandModifier, 0);

    struct CountingShortcut : WindowShortcut
    {
        CountingShortcut() : WindowShortcut (ctrlK) {}

        void shortcutPressed() override { ++presses; }

        int presses = 0;
    };

    struct DesktopWindow : juce::Component
    {
        explicit DesktopWindow (int x)
        {
            setBounds (x, 40, 200, 150);
            addToDesktop (0);
            setVisible (true);
        }

        // As the window system delivers a key: to the focused component, else
        // the window, and then up the parents.
        bool press (const juce::KeyPress& key) { return getPeer()->handleKeyPress (key); }
    };
} // namespace

TEST (WindowShortcut, WorksInTheWindowOfItsComponentAndFollowsItIntoAnother)
{
    DesktopWindow first (20), second (300);
    juce::Component panel, inner;
    first.addAndMakeVisible (panel);
    panel.addAndMakeVisible (inner);

    {
        CountingShortcut shortcut;
        shortcut.listenForShortcutIn (inner);

        struct Case
        {
            const char* what;
            juce::KeyPress key;
            bool taken;
        };

        for (const auto& c : { Case { "its key", ctrlK, true },
                               Case { "the letter alone", juce::KeyPress ('k'), false },
                               Case { "another modifier", juce::KeyPress ('k', juce::ModifierKeys::altModifier, 0), false } })
        {
            SCOPED_TRACE (c.what);
            const auto before = shortcut.presses;
            EXPECT_EQ (first.press (c.key), c.taken);
            EXPECT_EQ (shortcut.presses, before + (c.taken ? 1 : 0));
        }

        // The component moves into another window: the key goes with it.
        second.addAndMakeVisible (panel);
        EXPECT_TRUE (second.press (ctrlK));
        EXPECT_FALSE (first.press (ctrlK));
        EXPECT_EQ (shortcut.presses, 2);
    }

    // Gone, it is asked no more (a listener left behind would be called after its end).
    EXPECT_FALSE (second.press (ctrlK));
    EXPECT_FALSE (first.press (ctrlK));

    second.removeChildComponent (&panel);
}
