#pragma once

#include "alerts/CustomAlertWindow.h"
#include "app/SavedSettings.h"
#include "remote/RemoteControl.h"

#include <memory>

// Opens the remote control for show-control software with the saved settings
// (or this run's), saves the ones the user changes, and tells the user why it
// stays closed when it cannot open. The rest of the program runs on either way.
class RemoteControlSetup
{
public:
    RemoteControlSetup (RemoteControl& remoteToSetUp, SavedSettings& savedSettings);
    ~RemoteControlSetup();

    // Opens it with the settings kept; the owner has set the remote's hooks.
    void start();

    // Saves new settings and opens the remote control with them.
    RemoteControl::OpenResult change (const RemoteControl::Settings& newSettings);

    std::unique_ptr<CustomAlertWindow> alert; // why the remote control stays closed

private:
    void open (const RemoteControl::Settings& remoteSettings);

    RemoteControl& remote;
    SavedSettings& saved;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RemoteControlSetup)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteControlSetup)
};
