#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows the tooltip of the control under the pointer once the pointer has
// rested on it, drawn by the look-and-feel as juce::TooltipWindow draws it.
//
// juce::TooltipWindow asks the window system for the pointer's position eight
// times a second and makes JUCE do the same ten times a second for its global
// mouse listener. Each ask is a round trip to the display server, and the
// message thread sits idle in it while device reports wait behind. This one
// follows the pointer's own events in the areas it watches, and asks nothing.
class HoverTooltip : public juce::Component,
                     private juce::Timer
{
public:
    explicit HoverTooltip (int millisecondsBeforeTipAppears = 500);
    ~HoverTooltip() override;

    void setMillisecondsBeforeTipAppears (int milliseconds);

    // Follows the pointer over this component and everything inside it; one area at a time.
    void watch (juce::Component& area);

    // The text on screen; empty while nothing is shown.
    juce::String getTipShowing() const { return tipShowing; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;

    void pointerAt (juce::Component* component, juce::Point<int> screenPosition);
    void show();
    void hide();
    static juce::String tipFor (juce::Component* component);

    juce::Component::SafePointer<juce::Component> area, underPointer;
    juce::Point<int> pointer;
    juce::String tipShowing;
    int delayMs;
    bool dismissed = false;          // a press or the wheel: no tip until the pointer moves to another control
    juce::uint32 lastHideTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltip)
};
