#pragma once

#include "link/DeviceFleet.h"
#include "remote/RemoteControl.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// Addresses for this run only (the command line's): they take the place of
// the saved ones and are not saved in their turn, unless the user changes them.
struct RunAddresses
{
    juce::String quorvelIp, computerIp; // empty: the saved address
    juce::StringArray moreDevices;      // further devices, one per address, for this run

    // The remote control: the port and the Apply permission for this run,
    // the listen address and the allowed clients saved.
    int remotePort = -1; // -1: the saved port
    juce::String remoteAddress {};
    juce::StringArray remoteAllow {};
    bool remoteAllowApply = false;
};

// What the program keeps across runs in the settings file, read and written
// without any window: the list of devices (merged with the addresses given
// for this run), the window's own values and the remote control's settings.
class SavedSettings
{
public:
    // The window's values that are kept.
    struct WindowValues
    {
        juce::String computerIp;
        bool dontShowPresetDisclaimerAgain = false;
        bool dontShowApplyAlertAgain = false;
        bool dontShowNetworkSecurityDisclaimerAgain = false;
        juce::String presetDirectory;
        std::optional<juce::StringArray> userPresetFiles; // none when no list was ever saved
    };

    SavedSettings (juce::PropertiesFile& settingsFile, RunAddresses runAddressesToUse);

    // The devices: the saved list (persist.devices), whose first device's
    // address is persist.quorvel.ip, so that a settings file without a list
    // opens as one device at that address. Addresses given for this run take
    // the list's place; a device given for this run keeps the name it has in
    // the list. The fleet holds one device before.
    void restoreDevices (DeviceFleet& fleet) const;

    // Whether the first device's address came from the settings or this run,
    // not from the program's default: the window checks it as if typed.
    bool firstAddressWasGiven() const;

    WindowValues loadWindowValues() const;
    void storeWindowValues (const WindowValues& values);

    // The first device's address and reconnect setting, and the list unless it
    // was given for this run. A lone device under its first name needs no
    // list: the file stays as it always was.
    void storeDevices (const DeviceFleet& fleet);

    // The remote control's settings, with this run's in place of the saved
    // ones (a listen address and clients given for this run are saved).
    RemoteControl::Settings loadRemoteControlSettings();
    void storeRemoteControlSettings (const RemoteControl::Settings& remoteSettings);

private:
    juce::PropertiesFile& settings;
    const RunAddresses runAddresses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavedSettings)
};
