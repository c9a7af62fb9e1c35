#pragma once

#include "alerts/CustomAlertWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Tells the user, once the main window is up, that the settings file could not
// be read and where the old file was kept. Nothing to tell, no window.
class SettingsFileNotice
{
public:
    // keptFile: where the unreadable settings file went, or File() if nowhere.
    explicit SettingsFileNotice (const juce::File& keptFile);
    ~SettingsFileNotice();

    static juce::String messageFor (const juce::File& keptFile);

    std::unique_ptr<CustomAlertWindow> window;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFileNotice)
};
