#pragma once

#include "access/WindowShortcut.h"
#include "devices/DevicesComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A desktop window of its own around the list of devices. Closing it only hides it.
class DevicesWindow : public juce::DocumentWindow
{
public:
    DevicesWindow (DeviceFleet& fleet, PresetManager& presetManager);
    ~DevicesWindow() override;

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

    DevicesComponent content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesWindow)
};

// Keeps the Devices window and opens it with Ctrl+D (Cmd+D on macOS) anywhere
// in the window that holds a given component. The window is made at once,
// off the desktop, so that its rows collect what the devices meet (errors,
// offered addresses) while it is closed.
class DevicesWindowControl : public WindowShortcut
{
public:
    DevicesWindowControl (DeviceFleet& fleet, PresetManager& presetManager);
    ~DevicesWindowControl() override;

    // Opens the window, or brings it to the front, with the keyboard focus on the table.
    void showWindow();
    bool isWindowOpen() const { return window.isVisible(); }

    DevicesComponent& content() { return window.content; }

    static juce::KeyPress shortcut() { return juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0); }

    DevicesWindow window;

private:
    void shortcutPressed() override { showWindow(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesWindowControl)
};
