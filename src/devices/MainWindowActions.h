#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class DeviceLink;

// What the main window does for the list of devices: the Devices window's
// table and actions ask it for what only it can do.
struct MainWindowActions
{
    std::function<int()> shownIndex;                           // the row the main window shows
    std::function<void (int)> showDevice;                      // shows another row's device
    std::function<void()> toggleShownConnection;              // the main window's Connect / Disconnect
    std::function<void()> useConnectionSettings;              // the computer address and ports, into the list
    std::function<void (int presetIndex)> presetApplied;       // a preset went to at least one device
};
