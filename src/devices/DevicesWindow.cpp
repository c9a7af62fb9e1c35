/*
 * Wraps the device list in a window that is built off the desktop, put on it when first shown and
 * afterwards only hidden, so the content keeps listening throughout. The control owns the window
 * and opens it by shortcut or by a direct call.
 */
#include "devices/DevicesWindow.h"

DevicesWindow::DevicesWindow (DeviceFleet& fleet, PresetManager& presetManager)
    : juce::DocumentWindow ("Devices", GuiColours().background, juce::DocumentWindow::allButtons, false),
      content (fleet, presetManager)
{
    setUsingNativeTitleBar (true);
    // The content is a member, so the window must not delete it. The window takes its first size
    // from the content.
    setContentNonOwned (&content, true);
    setResizable (true, false);
    setResizeLimits (760, 260, 4000, 3000);
    centreWithSize (getWidth(), getHeight());
}

DevicesWindow::~DevicesWindow()
{
    // Members are destroyed before the base class, so the window lets go of the content first.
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
    // Focus already inside the content stays where it is.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (isActiveWindow() && content.table.isShowing() && (focused == nullptr || ! content.isParentOf (focused)))
        if (content.table.isShowing())
        content.table.grabKeyboardFocus();
}

//==============================================================================
DevicesWindowControl::DevicesWindowControl (DeviceFleet& fleet, PresetManager& presetManager)
    : WindowShortcut (shortcut()),
      window (fleet, presetManager)
{
    window.addKeyListener (this);
}

DevicesWindowControl::~DevicesWindowControl()
{
    window.removeKeyListener (this);
}

void DevicesWindowControl::showWindow()
{
    if (! window.isOnDesktop())
        window.addToDesktop();

    window.setVisible (true);
    window.toFront (true);

    // The keyboard starts on the shown device's row.
    auto& content = window.content;

    // A selection left from the last time is kept.
    if (content.table.getNumSelectedRows() == 0 && content.actions.shownIndex != nullptr)
        content.table.selectRow (content.actions.shownIndex());

    if (content.table.isShowing())
        content.table.grabKeyboardFocus();
}
