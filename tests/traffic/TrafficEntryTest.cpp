// How the traffic window is reached from the main window, and where its button sits.

#include "app/MainComponentFixture.h"

#include <gtest/gtest.h>

namespace
{
    // The main component in a real desktop window, as the program shows it.
    struct ShownMainWindow
    {
        explicit ShownMainWindow (MainComponent& main)
        {
            window.setContentNonOwned (&main, true);
            window.setVisible (true);
        }

        ~ShownMainWindow() { window.clearContentComponent(); }

        juce::DocumentWindow window { "quorvelControl", juce::Colours::black, juce::DocumentWindow::allButtons };
    };
} // namespace

TEST (TrafficEntry, TheButtonSitsLeftOfEnableAllWarningsOverNothingElseAndMovesNothing)
{
    MainComponentFixture f;
    auto& main = f.create();
    auto& footer = main.footer;

    for (const auto width : { 1100, 1400, 900 })
    {
        SCOPED_TRACE (width);
        main.setSize (width, 660);
        const auto button = main.trafficButton.getBounds();
        const auto footerWidth = width - 60;

        // The footer and everything in it lie where they always did.
        EXPECT_EQ (footer.getBounds(), juce::Rectangle<int> (30, 616, footerWidth, 27));
        EXPECT_EQ (footer.enableAllWarningsButton.getBounds(), juce::Rectangle<int> (footerWidth - 125, 0, 125, 27));

        EXPECT_EQ (button, juce::Rectangle<int> (30 + footerWidth - 125 - 5 - 70, 616, 70, 27));
        EXPECT_TRUE (main.trafficButton.isVisible());

        // Overlaps no other control, and not the longest text the line-level label can show.
        for (auto* child : footer.getChildren())
        {
            if (child != &footer.lineLevelLabel)
            {
                EXPECT_FALSE (button.intersects (child->getBounds() + footer.getPosition())) << child->getName();
            }
        }

        auto& label = footer.lineLevelLabel;
        const auto textWidth = (int) std::ceil (label.getFont().getStringWidthFloat ("After reboot: LINE-level mode"));
        const auto textRight = footer.getX() + label.getX() + label.getBorderSize().getLeft() + textWidth;
        EXPECT_LT (textRight, button.getX());

        for (auto* child : main.getChildren())
        {
            if (child != &main.trafficButton && child != &footer && child != &main.connectionRequiredLabel)
            {
                EXPECT_FALSE (button.intersects (child->getBounds())) << child->getName();
            }
        }
    }
}

TEST (TrafficEntry, TheButtonAndCtrlTOpenTheWindowEvenUnderTheConnectionCover)
{
    // No network notice: once shown (at the latest 3 s after start, sooner on a
    // focused window) it holds the keyboard focus, and keys handed to the main
    // window's peer would go to it instead.
    MainComponentFixture f;
    f.settings().setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);
    auto& main = f.create();
    ShownMainWindow shown (main);
    ASSERT_TRUE (main.connectionRequiredLabel.isVisible());

    // The cover takes the clicks on the panels, but the traffic button lies above it.
    const auto centre = main.trafficButton.getBounds().getCentre();
    EXPECT_EQ (main.getComponentAt (centre), &main.trafficButton);

    TestHelpers::clickAndWait (main.trafficButton);
    ASSERT_TRUE (main.trafficMonitor.isWindowOpen());
    EXPECT_TRUE (main.trafficMonitor.window->isOnDesktop());
    EXPECT_EQ (main.trafficMonitor.window->getName(), "Traffic");

    main.trafficMonitor.window->closeButtonPressed();
    ASSERT_FALSE (main.trafficMonitor.isWindowOpen());

    // Ctrl+T reaches the main window wherever the focus is: on nothing, or on a child.
    auto* peer = shown.window.getPeer();
    ASSERT_NE (peer, nullptr);
    const juce::KeyPress ctrlT ('t', juce::ModifierKeys::commandModifier, 0);

    EXPECT_TRUE (peer->handleKeyPress (ctrlT));
    EXPECT_TRUE (main.trafficMonitor.isWindowOpen());
    main.trafficMonitor.window->closeButtonPressed();

    main.connectionPanel.connectButton.grabKeyboardFocus();
    EXPECT_TRUE (peer->handleKeyPress (ctrlT));
    EXPECT_TRUE (main.trafficMonitor.isWindowOpen());

    // Opening it did nothing to the link.
    EXPECT_EQ (main.oscInterface().senderPort, -1);
    EXPECT_EQ (main.oscInterface().receiverPort, -1);
}
