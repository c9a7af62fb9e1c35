/*
 * Turns mouse events from one watched area into a tooltip window. Enter and move events go to
 * pointerAt, which shows, changes or hides the tip or starts the wait; when the wait ends, the
 * timer callback shows it. Leaving the control, a press or the wheel cancels both wait and tip.
 * The control under the pointer is held by a safe pointer, so it may be deleted while a wait runs.
 */
#include "look/HoverTooltip.h"

namespace
{
    // Moving further than this while waiting starts the wait again, as the framework's tooltips do.
    constexpr int restlessPixels = 12;

    // A tip shown just after another one was hidden appears at once.
    constexpr juce::uint32 followOnMs = 500;
} // namespace

HoverTooltip::HoverTooltip (int millisecondsBeforeTipAppears)
    : Component ("tooltip"),
      delayMs (millisecondsBeforeTipAppears)
{
    setAlwaysOnTop (true);
    setOpaque (true);
    // The tip can lie under the pointer; taking the mouse would cut the control off from its own
    // events.
    setInterceptsMouseClicks (false, false);
}

HoverTooltip::~HoverTooltip()
{
    hide();

    if (auto* watched = area.getComponent())
        watched->removeMouseListener (this);
}

void HoverTooltip::setMillisecondsBeforeTipAppears (int milliseconds)
{
    delayMs = milliseconds;
}

void HoverTooltip::watch (juce::Component& newArea)
{
    if (area.getComponent() == &newArea)
        return;

    if (auto* watched = area.getComponent())
        watched->removeMouseListener (this);

    hide();
    area = &newArea;
    // The flag asks for the events of nested children too, without which only the area's own
    // surface would give tips.
    newArea.addMouseListener (this, true);
}

void HoverTooltip::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, tipShowing, getWidth(), getHeight());
}

std::unique_ptr<juce::AccessibilityHandler> HoverTooltip::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

// Empty means no tip: no control, a mouse button down, a control that offers none, or one blocked
// by a modal component.
juce::String HoverTooltip::tipFor (juce::Component* component)
{
    if (component == nullptr || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (component))
        if (! component->isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();

    return {};
}

void HoverTooltip::mouseEnter (const juce::MouseEvent& e)
{
    pointerAt (e.eventComponent, e.getScreenPosition());
}

void HoverTooltip::mouseMove (const juce::MouseEvent& e)
{
    pointerAt (e.eventComponent, e.getScreenPosition());
}

void HoverTooltip::mouseExit (const juce::MouseEvent& e)
{
    // Moving between controls sends the exit of one before the entry of the next.
    if (e.eventComponent == underPointer.getComponent())
    {
        underPointer = nullptr;
        stopTimer();
        hide();
    }
}

void HoverTooltip::mouseDown (const juce::MouseEvent&)
{
    dismissed = true;
    stopTimer();
    hide();
}

void HoverTooltip::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    dismissed = true;
    stopTimer();
    hide();
}

void HoverTooltip::pointerAt (juce::Component* component, juce::Point<int> screenPosition)
{
    // Both comparisons need the old values, so they come before the two assignments. The distance
    // is taken from the previous event, and exactly 12 pixels does not count as restless.
    const auto movedTo = component != underPointer.getComponent();
    const auto restless = screenPosition.getDistanceFrom (pointer) > restlessPixels;
    underPointer = component;
    pointer = screenPosition;

    if (movedTo)
        dismissed = false;

    if (dismissed)
        return;

    const auto tip = tipFor (component);

    if (isVisible())
    {
        if (tip.isEmpty())
            hide();
        else if (tip != tipShowing)
            show();

        return;
    }

    if (tip.isEmpty())
    {
        stopTimer();
        return;
    }

    // With a tip hidden at 10000 ms, a control entered at 10300 shows its tip at once, while one
    // entered at 10500 waits the full delay.
    if (juce::Time::getApproximateMillisecondCounter() < lastHideTime + followOnMs)
        show();
    else if (movedTo || restless || ! isTimerRunning())
        startTimer (delayMs);
}

void HoverTooltip::timerCallback()
{
    // JUCE timers repeat; stopping here makes the wait a single shot.
    stopTimer();

    if (! dismissed && underPointer != nullptr && underPointer->isShowing())
        show();
}

void HoverTooltip::show()
{
    // The text is asked for again, since the control's state may have changed during the wait.
    const auto tip = tipFor (underPointer.getComponent());

    if (tip.isEmpty())
        return;

    if (tipShowing != tip)
    {
        tipShowing = tip;
        repaint();
    }

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (pointer);
    // Without a known display a very large area stands in, so the bounds can still be worked out.
    const auto screenArea = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1 << 16, 1 << 16);
    setBounds (getLookAndFeel().getTooltipBounds (tip, pointer, screenArea));
    setVisible (true);

    if (! isOnDesktop())
        addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary
                      | juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIgnoresMouseClicks);

    toFront (false);
}

void HoverTooltip::hide()
{
    // Returning early keeps lastHideTime untouched when no tip was up; otherwise merely leaving a
    // control would make the next tip appear without a wait.
    if (! isVisible())
        return;

    tipShowing = {};
    removeFromDesktop();
    setVisible (false);
    lastHideTime = juce::Time::getApproximateMillisecondCounter();
}
