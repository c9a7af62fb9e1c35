/*
 * Makes the controls below a root component usable from the keyboard. attachToControls walks the
 * tree once and registers this object as key listener on the supported controls and on the window.
 * keyPressed then tells by the originating component whether a key came from the window, where Tab
 * leads into the root, or from a control, where handleControlKey acts on it. Returning true
 * consumes a key; false lets it travel on to the parents and the framework. A key that was used
 * also turns the focus ring on.
 */
#include "access/KeyboardAccess.h"

#include "access/RangeSlider.h"
#include "access/ReadingOrderTraverser.h"
#include "access/SliderKeys.h"

namespace
{
    bool isKey (const juce::KeyPress& key, int code)
    {
        return key.getKeyCode() == code && ! key.getModifiers().isAnyModifierKeyDown();
    }

    bool opensComboBox (const juce::KeyPress& key)
    {
        const auto code = key.getKeyCode();

        // Tested apart from the rest, since isKey refuses a key with any modifier held.
        if (code == juce::KeyPress::downKey && key.getModifiers() == juce::ModifierKeys (juce::ModifierKeys::altModifier))
            return true;

        return isKey (key, juce::KeyPress::spaceKey) || isKey (key, juce::KeyPress::returnKey)
            || isKey (key, juce::KeyPress::upKey) || isKey (key, juce::KeyPress::downKey);
    }
} // namespace

KeyboardAccess::KeyboardAccess (juce::Component& rootComponent)
    : focusRing (rootComponent),
      root (rootComponent)
{
    // The root may be put into a window later; the hierarchy callback then moves the window
    // listener.
    root.addComponentListener (this);
}

KeyboardAccess::~KeyboardAccess()
{
    root.removeComponentListener (this);

    if (auto* w = window.getComponent())
        w->removeKeyListener (this);

    // The list holds safe pointers, so controls deleted earlier read as null and are skipped.
    for (auto& control : controls)
        if (auto* c = control.getComponent())
            c->removeKeyListener (this);
}

// Call this once the controls exist; those added later get no listener from it.
void KeyboardAccess::attachToControls()
{
    root.addAndMakeVisible (focusRing);

    std::function<void (juce::Component&)> walk = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (child == &focusRing)
                continue;

            attach (*child);
            walk (*child);
        }
    };

    walk (root);
    attachToWindow();
}

void KeyboardAccess::attach (juce::Component& component)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&component))
    {
        // Two-value sliders are worked through their thumb handles.
        if (slider->isTwoValue() || slider->isThreeValue())
            return;

        // Key presses go to the focused component and its parents, so a slider without focus would
        // not hear them.
        slider->setWantsKeyboardFocus (true);
    }
    else if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        if (! label->isEditable())
            return;
    }
    else if (dynamic_cast<juce::Button*> (&component) == nullptr
             && dynamic_cast<juce::ComboBox*> (&component) == nullptr
             && dynamic_cast<RangeSlider::ThumbHandle*> (&component) == nullptr)
    {
        return;
    }

    component.addKeyListener (this);
    controls.add (&component);
}

void KeyboardAccess::componentParentHierarchyChanged (juce::Component&)
{
    attachToWindow();
}

void KeyboardAccess::attachToWindow()
{
    auto* top = root.getTopLevelComponent();

    // A root without a parent is its own top level, which counts as having no window yet.
    if (top == &root)
        top = nullptr;

    // Hierarchy changes that keep the same window end here.
    if (window.getComponent() == top)
        return;

    if (auto* previous = window.getComponent())
        previous->removeKeyListener (this);

    window = top;

    if (top != nullptr)
        top->addKeyListener (this);
}

bool KeyboardAccess::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent == nullptr)
        return false;

    if (originatingComponent == window.getComponent())
    {
        if (key.getKeyCode() != juce::KeyPress::tabKey)
            return false;

        FocusRing::setKeyboardFocusVisible (true);

        // Inside the root, the traverser moves the focus on.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused != nullptr && root.isParentOf (focused))
            return false;

        return enterFromWindow (! key.getModifiers().isShiftDown());
    }

    return handleControlKey (key, *originatingComponent);
}

// Tab enters at the first control in reading order, Shift+Tab at the last. With no control to
// focus the key is left unused.
bool KeyboardAccess::enterFromWindow (bool forwards)
{
    ReadingOrderTraverser traverser (root);
    const auto all = traverser.getAllComponents (&root);

    if (all.empty())
        return false;

    focusAsByTab (forwards ? all.front() : all.back());
    return true;
}

void KeyboardAccess::focusAsByTab (juce::Component* component)
{
    if (component == nullptr)
        return;

    // The focus can be refused, so the label below is asked whether it got it before its editor
    // opens.
    component->grabKeyboardFocus();

    // A field opens for typing when Tab reaches it.
    if (auto* label = dynamic_cast<juce::Label*> (component))
        if (label->isEditable() && label->hasKeyboardFocus (false))
            label->showEditor();
}

// Tab is handled before the cover test, so the focus can still move on from a covered control.
// Other keys go to the branch for the control's type.
bool KeyboardAccess::handleControlKey (const juce::KeyPress& key, juce::Component& control)
{
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        FocusRing::setKeyboardFocusVisible (true);

        // Out of a field being edited: keep the text (as losing the focus
        // does) and go on from the field; left to the framework, the editor's
        // modal state makes the focus skip the controls after it.
        if (auto* label = dynamic_cast<juce::Label*> (&control))
        {
            if (label->isBeingEdited())
                label->hideEditor (false);

            // (A label's own traverser would follow the framework's order, not ours.)
            ReadingOrderTraverser traverser (root);
            // At either end the traverser may have no neighbour to give; focusAsByTab then does
            // nothing, and the key still counts as used.
            focusAsByTab (key.getModifiers().isShiftDown() ? traverser.getPreviousComponent (label)
                                                           : traverser.getNextComponent (label));
            return true;
        }

        return false;
    }

    // The cover takes the mouse; it takes the keys as well.
    if (ReadingOrderTraverser::isCovered (root, control))
        return true;

    bool used = false;

    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
    {
        used = SliderKeys::apply (*slider, key);
    }
    else if (auto* handle = dynamic_cast<RangeSlider::ThumbHandle*> (&control))
    {
        used = handle->keyPressed (key);
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&control))
    {
        if (isKey (key, juce::KeyPress::spaceKey) || isKey (key, juce::KeyPress::returnKey))
        {
            // triggerClick posts the click, so the button's action runs after this key press has
            // been dealt with.
            button->triggerClick();
            used = true;
        }
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
    {
        if (opensComboBox (key))
        {
            box->showPopup();
            used = true;
        }
    }

    // Unused keys leave the ring as it was.
    if (used)
        FocusRing::setKeyboardFocusVisible (true);

    return used;
}
