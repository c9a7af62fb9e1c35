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
    root.addComponentListener (this);
}

KeyboardAccess::~KeyboardAccess()
{
    root.removeComponentListener (this);

    if (auto* w = window.getComponent())
        w->removeKeyListener (this);

    for (auto& control : controls)
        if (auto* c = control.getComponent())
            c->removeKeyListener (this);
}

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

        slider->setWantsKeyboardFocus (true);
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

    if (top == &root)
        top = nullptr;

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

bool KeyboardAccess::enterFromWindow (bool forwards)
{
    ReadingOrderTraverser traverser (root);
    const auto all = traverser.getAllComponents (&root);

    if (all.empty())
        return false;

    (forwards ? all.front() : all.back())->grabKeyboardFocus();
    return true;
}

bool KeyboardAccess::handleControlKey (const juce::KeyPress& key, juce::Component& control)
{
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        FocusRing::setKeyboardFocusVisible (true);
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

    if (used)
        FocusRing::setKeyboardFocusVisible (true);

    return used;
}
