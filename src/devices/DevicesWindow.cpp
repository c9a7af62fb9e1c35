#include "devices/DevicesWindow.h"

DevicesWindow::DevicesWindow (DeviceFleet& fleet, PresetManager& presetManager)
    : juce::DocumentWindow ("Devices", GuiColours().background, juce::DocumentWindow::allButtons, false),
      content (fleet, presetManager)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&content, true);
    setResizable (true, false);
    setResizeLimits (760, 260, 4000, 3000);
    centreWithSize (getWidth(), getHeight());
}

DevicesWindow::~DevicesWindow()
{
    clearContentComponent();
}

void DevicesWindow::closeButtonPressed()
{
    setVisible (false);
}

// The focus asked for before the window manager made the window active is
// lost; the keyboard starts in the table once it is active.
void DevicesWindow::activeWindowStatusChanged()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (isActiveWindow() && content.table.isShowing() && (focused == nullptr || ! content.isParentOf (focused)))
        if (content.table.isShowing())
        content.table.grabKeyboardFocus();
}

//==============================================================================
DevicesWindowControl::DevicesWindowControl (DeviceFleet& fleet, PresetManager& presetManager)
    : window (fleet, presetManager)
{
    window.addKeyListener (this);
}

DevicesWindowControl::~DevicesWindowControl()
{
    window.removeKeyListener (this);

    if (shortcutWindow != nullptr)
        shortcutWindow->removeKeyListener (this);

    if (shortcutOwner != nullptr)
        shortcutOwner->removeComponentListener (this);
}

void DevicesWindowControl::listenForShortcutIn (juce::Component& component)
{
    shortcutOwner = &component;
    component.addComponentListener (this);
    componentParentHierarchyChanged (component);
}

void DevicesWindowControl::componentParentHierarchyChanged (juce::Component& component)
{
    // Keys go to the focused component and then up to its window, so the window
    // itself must listen: it has the focus when no child has.
    if (shortcutWindow != nullptr)
        shortcutWindow->removeKeyListener (this);

    shortcutWindow = component.getTopLevelComponent();
    shortcutWindow->addKeyListener (this);
}

void DevicesWindowControl::showWindow()
{
    if (! window.isOnDesktop())
        window.addToDesktop();

    window.setVisible (true);
    window.toFront (true);

    // The keyboard starts on the shown device's row.
    auto& content = window.content;

    if (content.table.getNumSelectedRows() == 0 && content.actions.shownIndex != nullptr)
        content.table.selectRow (content.actions.shownIndex());

    if (content.table.isShowing())
        content.table.grabKeyboardFocus();
}

bool DevicesWindowControl::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == shortcut())
    {
        showWindow();
        return true;
    }

    return false;
}
