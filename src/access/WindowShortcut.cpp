#include "access/WindowShortcut.h"

WindowShortcut::WindowShortcut (const juce::KeyPress& keyToListenFor)
    : shortcutKey (keyToListenFor)
{
}

WindowShortcut::~WindowShortcut()
{
    if (shortcutWindow != nullptr)
        shortcutWindow->removeKeyListener (this);

    if (shortcutOwner != nullptr)
        shortcutOwner->removeComponentListener (this);
}

void WindowShortcut::listenForShortcutIn (juce::Component& component)
{
    shortcutOwner = &component;
    component.addComponentListener (this);
    componentParentHierarchyChanged (component);
}

void WindowShortcut::componentParentHierarchyChanged (juce::Component& component)
{
    // Keys go to the focused component and then up to its window, so the window
    // itself must listen: it has the focus when no child has.
    if (shortcutWindow != nullptr)
        shortcutWindow->removeKeyListener (this);

    shortcutWindow = component.getTopLevelComponent();
    shortcutWindow->addKeyListener (this);
}

bool WindowShortcut::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != shortcutKey)
        return false;

    shortcutPressed();
    return true;
}
