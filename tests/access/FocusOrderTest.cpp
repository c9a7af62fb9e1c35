#include "../app/MainComponentFixture.h"
#include "access/ReadingOrderTraverser.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Something a user operates: what the tree holds, not what the traverser picked.
    bool isInteractiveKind (juce::Component& c)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            return ! slider->isTwoValue();

        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label->isEditable();

        return dynamic_cast<juce::Button*> (&c) != nullptr
            || dynamic_cast<juce::ComboBox*> (&c) != nullptr
            || dynamic_cast<RangeSlider::ThumbHandle*> (&c) != nullptr;
    }

    // Every visible, enabled, uncovered interactive control under root, outermost only.
    void findInteractive (juce::Component& root, juce::Component& parent, std::vector<juce::Component*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isShowing() || ! child->isEnabled() || child->getLocalBounds().isEmpty())
                continue;

            if (isInteractiveKind (*child))
            {
                if (! ReadingOrderTraverser::isCovered (root, *child))
                    found.push_back (child);

                continue;
            }

            findInteractive (root, *child, found);
        }
    }

    // The control a traversal stop belongs to (a box's text field belongs to the box).
    juce::Component* ownerOf (juce::Component* stop, const std::vector<juce::Component*>& controls)
    {
        for (auto* control : controls)
            if (control == stop || control->isParentOf (stop))
                return control;

        return stop;
    }

    // The main window as a user has it once linked: on the desktop, laid out
    // (the equaliser places its bands when painted), the cover gone.
    void prepareLinkedWindow (MainComponent& main)
    {
        main.addToDesktop (0);
        main.setVisible (true);
        main.connectionRequiredLabel.setVisible (false);
        main.createComponentSnapshot (main.getLocalBounds());
    }
} // namespace

TEST (FocusOrder, TabReachesEveryControlInReadingOrderAndEachHasAUniqueTitleAndRole)
{
    MainComponentFixture f;
    auto& main = f.create();
    prepareLinkedWindow (main);

    // Enabled here so that the walk covers them; they start disabled.
    main.connectionPanel.setStaticIpButton.setEnabled (true);
    main.staticFeaturesPanel.setApplyButtonEnabled (true);

    std::vector<juce::Component*> controls;
    findInteractive (main, main, controls);

    ReadingOrderTraverser traverser (main);
    std::vector<juce::Component*> stops;

    // Tab from the first control round the whole window back to it.
    auto* first = traverser.getDefaultComponent (&main);
    ASSERT_NE (first, nullptr);

    for (auto* c = first; stops.size() <= controls.size() + 1; c = traverser.getNextComponent (c))
    {
        if (! stops.empty() && c == first)
            break;

        stops.push_back (ownerOf (c, controls));
    }

    EXPECT_EQ (std::set<juce::Component*> (stops.begin(), stops.end()),
               std::set<juce::Component*> (controls.begin(), controls.end()))
        << "every interactive control is a Tab stop, and nothing else";
    EXPECT_EQ (stops.size(), controls.size()) << "no control is visited twice";

    // The specified controls in their order; controls other features add may lie between.
    auto& connection = main.connectionPanel;
    auto& bypass = main.effectBypassPanel;
    auto& live = main.liveFeaturesPanel;
    auto& st = main.staticFeaturesPanel;
    std::vector<juce::Component*> expected { &main.header.presetBox,
                                             &connection.quorvelIpLabel, &connection.setStaticIpButton,
                                             &connection.connectButton, &connection.computerIpComboBox,
                                             &bypass.enableAllEffectsButton };

    for (auto& toggle : bypass.bypassToggles)
        expected.push_back (toggle.get());

    for (juce::Component* c : { (juce::Component*) &st.phantomPowerButton, (juce::Component*) &st.preAmpGainButton, (juce::Component*) &st.applyButton,
                                (juce::Component*) &live.audioRecorderButton, (juce::Component*) &live.calibrationButton,
                                (juce::Component*) &live.englishCalibrationToggle, (juce::Component*) &live.outputPadComboBox,
                                (juce::Component*) &live.adaptiveGainSlider.minimumThumb, (juce::Component*) &live.adaptiveGainSlider.maximumThumb,
                                (juce::Component*) &live.denoiserSlider, (juce::Component*) &live.lowCutSlider,
                                (juce::Component*) &live.graphicEq.resetAllButton })
        expected.push_back (c);

    for (auto* band : live.graphicEq.bands)
        expected.push_back (&band->slider);

    expected.push_back (&main.footer.levelModeToggle);
    expected.push_back (&main.footer.enableAllWarningsButton);

    std::vector<juce::Component*> specifiedStops;

    for (auto* stop : stops)
        if (std::find (expected.begin(), expected.end(), stop) != expected.end())
            specifiedStops.push_back (stop);

    EXPECT_TRUE (specifiedStops == expected) << "the specified controls in reading order";
    EXPECT_EQ (stops.front(), &main.devicesButton) << "left of the title, before the preset box";
    EXPECT_EQ (stops.back(), &main.footer.enableAllWarningsButton);

    // Shift+Tab walks the same circle backwards.
    EXPECT_EQ (ownerOf (traverser.getPreviousComponent (first), controls), stops.back());

    std::set<juce::String> titles;

    for (auto* control : controls)
    {
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << control->getName();
        const auto title = handler->getTitle();
        EXPECT_TRUE (title.isNotEmpty()) << "a control without a title, of type " << typeid (*control).name();
        EXPECT_NE (handler->getRole(), juce::AccessibilityRole::ignored) << title;
        EXPECT_TRUE (titles.insert (title).second) << "two controls are called \"" << title << "\"";
    }

    EXPECT_EQ (titles.count ("Denoiser strength"), 1u);
    EXPECT_EQ (titles.count ("Band 1000 Hz gain"), 1u);
    EXPECT_EQ (titles.count ("Adaptive gain range minimum"), 1u);
    EXPECT_EQ (titles.count ("Adaptive gain range maximum"), 1u);
}

TEST (FocusOrder, DisabledAndCoveredControlsAreSkipped)
{
    MainComponentFixture f;
    auto& main = f.create();
    main.addToDesktop (0);
    main.setVisible (true);
    main.createComponentSnapshot (main.getLocalBounds());

    // Before a link the cover lies over everything below the connection panel,
    // and "Set As Static IP" waits for a valid address.
    ReadingOrderTraverser traverser (main);
    std::vector<juce::Component*> stops;

    for (auto* c : traverser.getAllComponents (&main))
        stops.push_back (c);

    auto& connection = main.connectionPanel;
    auto indexOf = [&] (juce::Component* c)
    {
        for (size_t i = 0; i < stops.size(); ++i)
            if (stops[i] == c || c->isParentOf (stops[i]))
                return (int) i;

        return -1;
    };

    // The specified controls above the cover, in reading order, and the three that
    // stay usable without a link: the Devices button left of the title, the
    // reconnect box and the traffic button above the cover.
    ASSERT_EQ (stops.size(), 7u);
    EXPECT_EQ (stops[0], &main.devicesButton);
    EXPECT_EQ (stops[1], &main.header.presetBox);
    EXPECT_EQ (stops[2], &connection.quorvelIpLabel);
    EXPECT_LT (indexOf (&connection.quorvelIpLabel), indexOf (&connection.connectButton));
    EXPECT_LT (indexOf (&connection.connectButton), indexOf (&connection.computerIpComboBox));
    EXPECT_GE (indexOf (&connection.autoReconnectToggle), 0);
    EXPECT_EQ (stops.back(), &main.trafficButton);

    // From a control that was disabled or covered, Tab goes on from where it lies.
    // The level switch lies in the footer's row, left of the traffic button.
    EXPECT_EQ (traverser.getNextComponent (&main.footer.levelModeToggle), &main.trafficButton);
    EXPECT_EQ (traverser.getPreviousComponent (&main.footer.levelModeToggle), stops[stops.size() - 2]);
    EXPECT_EQ (traverser.getNextComponent (&main.trafficButton), stops.front()) << "past the end: round to the start";
    EXPECT_EQ (traverser.getNextComponent (&connection.setStaticIpButton), &connection.connectButton);
    EXPECT_EQ (traverser.getPreviousComponent (&connection.setStaticIpButton), &connection.quorvelIpLabel);
}

TEST (Accessibility, IndicatorsAndCustomWidgetsReportTheirState)
{
    MainComponentFixture f;
    auto& main = f.create();
    prepareLinkedWindow (main);

    auto valueOf = [] (juce::Component& c) -> juce::String
    {
        auto* handler = c.getAccessibilityHandler();

        if (handler == nullptr || handler->getValueInterface() == nullptr)
            return "<no value>";

        return handler->getValueInterface()->getCurrentValueAsString();
    };

    auto& phantom = main.staticFeaturesPanel.phantomPowerLed;
    ASSERT_NE (phantom.getAccessibilityHandler(), nullptr);
    EXPECT_EQ (phantom.getAccessibilityHandler()->getTitle(), "48V status");
    EXPECT_EQ (valueOf (phantom), "off");
    f.reportInt ("PhantomPowerState", 1);
    EXPECT_EQ (valueOf (phantom), "on");
    main.staticFeaturesPanel.phantomPowerButton.triggerClick(); // stages the other state
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return phantom.showRing; }));
    EXPECT_EQ (valueOf (phantom), "staged");
    EXPECT_EQ (main.liveFeaturesPanel.signalLed.getAccessibilityHandler()->getTitle(), "Sig");

    auto& live = main.liveFeaturesPanel;
    live.adaptiveGainSlider.setMinAndMaxValues (3.0, 12.0, juce::dontSendNotification);
    EXPECT_EQ (live.adaptiveGainSlider.getAccessibilityHandler()->getTitle(), "Adaptive gain range");
    EXPECT_EQ (valueOf (live.adaptiveGainSlider), "3 dB to 12 dB");
    EXPECT_EQ (valueOf (live.adaptiveGainSlider.maximumThumb), "12");
    EXPECT_EQ (live.hardwareGainSlider.getAccessibilityHandler()->getTitle(), "Hardware gain");
    EXPECT_FALSE (live.hardwareGainSlider.minimumThumb.isVisible()) << "a display has no thumbs to move";

    auto& status = main.connectionPanel.statusLabel;
    EXPECT_EQ (status.getAccessibilityHandler()->getTitle(), "Connection status");
    EXPECT_EQ (valueOf (status), "Status: Disconnected");

    // The level switch is a toggle named after the mode it leads to.
    auto& footer = main.footer;
    auto* levelSwitch = footer.levelModeToggle.getAccessibilityHandler();
    ASSERT_NE (levelSwitch, nullptr);
    EXPECT_EQ (levelSwitch->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (levelSwitch->getTitle(), "Switch to LINE-level mode");
    EXPECT_TRUE (levelSwitch->getCurrentState().isCheckable());
    EXPECT_FALSE (levelSwitch->getCurrentState().isChecked());
    footer.setLineLevelModeIndicator (true);
    EXPECT_EQ (levelSwitch->getTitle(), "Switch to MIC-level mode");
    footer.levelModeToggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (levelSwitch->getCurrentState().isChecked());
}
