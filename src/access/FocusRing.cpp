/*
 * Keeps an outline on the focused control of one area. Focus changes, moves, visibility changes
 * and the shared keyboard flag all lead to refresh, which ends in showAround: it finds the
 * control, has follow listen to it, and then places or hides the ring. Since bounds are computed
 * in the area's coordinates, the ring must be a direct child of that area.
 */
#include "access/FocusRing.h"

#include "access/ReadingOrderTraverser.h"

namespace
{
    bool keyboardFocusVisible = false;

    // Rings enter and leave this list in their constructor and destructor; it does not own them.
    juce::Array<FocusRing*>& allRings()
    {
        static juce::Array<FocusRing*> rings;
        return rings;
    }

    // The control a user sees as focused: a box rather than its text field,
    // a label rather than its editor.
    juce::Component* visibleControlFor (juce::Component& area, juce::Component* focused)
    {
        // Climbs through boxes and labels only: from a text editor to its label and on to the
        // combo box around it. It stops below the area itself.
        auto* control = focused;

        while (control != nullptr)
        {
            auto* parent = control->getParentComponent();

            if (parent == nullptr || parent == &area || ! area.isParentOf (parent))
                break;

            if (dynamic_cast<juce::ComboBox*> (parent) == nullptr && dynamic_cast<juce::Label*> (parent) == nullptr)
                break;

            control = parent;
        }

        return control;
    }
} // namespace

const juce::Identifier FocusRing::drawsOwnRingProperty { "drawsOwnFocusRing" };

FocusRing::FocusRing (juce::Component& areaToWatch)
    : area (areaToWatch)
{
    // The ring lies on top of the control, so clicks have to pass through it.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setVisible (false);
    allRings().add (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // Presses inside the area are all it needs to see. A global mouse listener
    // would make JUCE ask the display server for the pointer ten times a second,
    // a round trip the message thread sits idle in, with deliveries waiting.
    area.addMouseListener (this, true);
}

FocusRing::~FocusRing()
{
    // Stops listening to the target, which would otherwise call a ring that is gone.
    follow (nullptr);
    area.removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    allRings().removeFirstMatchingValue (this);
}

void FocusRing::setKeyboardFocusVisible (bool shouldBeVisible)
{
    if (keyboardFocusVisible == shouldBeVisible)
        return;

    keyboardFocusVisible = shouldBeVisible;

    for (auto* ring : allRings())
        ring->refresh();
}

bool FocusRing::isKeyboardFocusVisible()
{
    return keyboardFocusVisible;
}

void FocusRing::drawRing (juce::Graphics& g, juce::Rectangle<float> ringArea)
{
    const GuiColours palette;
    g.setColour (palette.green);
    // The stroke is 2 wide and centred on its path, so pulling the path in by 1 keeps it inside
    // ringArea.
    g.drawRoundedRectangle (ringArea.reduced (1.0f), 4.0f, 2.0f);
}

void FocusRing::paint (juce::Graphics& g)
{
    drawRing (g, getLocalBounds().toFloat());
}

void FocusRing::globalFocusChanged (juce::Component*)
{
    refresh();
}

void FocusRing::refresh()
{
    showAround (juce::Component::getCurrentlyFocusedComponent());
}

void FocusRing::showAround (juce::Component* focused)
{
    auto* control = (focused != nullptr && area.isParentOf (focused)) ? visibleControlFor (area, focused) : nullptr;

    // Comes before the visibility tests, so a hidden ring still learns when its control appears or
    // moves.
    follow (control);

    // A control that draws its own ring only needs to be repainted.
    if (control != nullptr && control->getProperties().contains (drawsOwnRingProperty))
    {
        control->repaint();
        setVisible (false);
        return;
    }

    const auto show = control != nullptr && keyboardFocusVisible && control->isShowing()
                   && ! ReadingOrderTraverser::isCovered (area, *control);

    if (show)
    {
        // Grows by the margin on each side: a control of 100 by 20 gets a ring of 106 by 26.
        // Bringing it to the front must not take the focus, hence the false.
        setBounds (area.getLocalArea (control, control->getLocalBounds()).expanded (margin));
        toFront (false);
    }

    setVisible (show);
}

void FocusRing::follow (juce::Component* component)
{
    if (target.getComponent() == component)
        return;

    if (auto* previous = target.getComponent())
    {
        previous->removeComponentListener (this);

        // Lets a control that paints its own ring erase it after losing the focus.
        if (previous->getProperties().contains (drawsOwnRingProperty))
            previous->repaint();
    }

    target = component;

    if (component != nullptr)
        component->addComponentListener (this);
}

void FocusRing::componentMovedOrResized (juce::Component&, bool, bool)
{
    refresh();
}

void FocusRing::componentVisibilityChanged (juce::Component&)
{
    refresh();
}

// Clears target directly, because follow could ask the dying component for a repaint.
void FocusRing::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    target = nullptr;
    setVisible (false);
}

void FocusRing::mouseDown (const juce::MouseEvent&)
{
    setKeyboardFocusVisible (false);
}
