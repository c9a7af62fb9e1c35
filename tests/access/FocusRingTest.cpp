#include "access/FocusRing.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

// The ring shows only while keys are in use: a press of the pointer anywhere in
// its area, on the area itself or on any control inside it, hides it again.
TEST (FocusRing, APointerPressInTheAreaHidesTheRing)
{
    juce::Component area;
    area.setSize (300, 200);
    juce::Component box;
    juce::TextButton button ("Press");
    area.addAndMakeVisible (box);
    box.setBounds (10, 10, 200, 100);
    box.addAndMakeVisible (button);
    button.setBounds (20, 20, 80, 30);

    FocusRing ring (area);
    area.addAndMakeVisible (ring);
    area.addToDesktop (0);
    area.setVisible (true);

    auto* peer = area.getPeer();
    ASSERT_NE (peer, nullptr);

    auto press = [&] (juce::Component& target)
    {
        const auto position = area.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();

        for (auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    };

    for (auto* target : { (juce::Component*) &button, &box, &area })
    {
        SCOPED_TRACE (target->getName());
        FocusRing::setKeyboardFocusVisible (true);
        press (*target);
        EXPECT_FALSE (FocusRing::isKeyboardFocusVisible());
    }

    area.removeFromDesktop();
}
