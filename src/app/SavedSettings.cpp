/*
 * Moves settings between the properties file and the running program, with values given for this
 * run laid over the saved ones. The first device's address and reconnect setting have keys of
 * their own beside the device list, and on reading those keys win over the list's first entry. The
 * store methods compare with the run's addresses, so that a temporary one does not replace a saved
 * one. Loading the remote control's settings can also write to the file.
 */
#include "app/SavedSettings.h"

#include "common/Ipv4Address.h"
#include "link/StateIdentifiers.h"

#include <vector>

SavedSettings::SavedSettings (juce::PropertiesFile& settingsFile, RunAddresses runAddressesToUse)
    : settings (settingsFile),
      runAddresses (std::move (runAddressesToUse))
{
}

void SavedSettings::restoreDevices (DeviceFleet& fleet) const
{
    struct Saved
    {
        juce::String name, address;
        bool autoReconnect = false;
    };

    std::vector<Saved> saved;

    if (const auto list = settings.getXmlValue (PersistKeys::devices.toString()))
        for (auto* device : list->getChildWithTagNameIterator ("Device"))
            saved.push_back ({ device->getStringAttribute ("name"), device->getStringAttribute ("address"),
                               device->getBoolAttribute ("autoReconnect") });

    const auto firstAddress = settings.getValue (PersistKeys::quorvelIp.toString());
    const auto firstReconnects = settings.getBoolValue (PersistKeys::autoReconnect.toString(), false);

    // Without a list, the two separate keys describe a single unnamed device. Its address may be
    // empty, and the fleet's first link then keeps the one it has.
    if (saved.empty())
        saved.push_back ({ {}, firstAddress, firstReconnects });
    else
    {
        // If the list's first entry says A and the separate key says B, the device is restored at
        // B. An empty key leaves A in place.
        if (firstAddress.isNotEmpty())
            saved.front().address = firstAddress;

        // Taken from the key even when the key is missing, which reads as false.
        saved.front().autoReconnect = firstReconnects;
    }

    std::vector<Saved> devices = saved;

    // The run's addresses replace the whole list, but the saved entries stay at hand to look up
    // names. With "left" at A and "right" at B saved, a run given B and C restores "right" at B,
    // with its reconnect setting, and an unnamed device at C; A is not opened.
    if (runAddresses.quorvelIp.isNotEmpty())
    {
        devices.clear();

        juce::StringArray addresses { runAddresses.quorvelIp };
        addresses.addArray (runAddresses.moreDevices);

        for (const auto& address : addresses)
        {
            Saved device { {}, address, false };

            // Both sides are compared in canonical form, so two spellings of one address can
            // match, while the device keeps the spelling given for the run. If several saved
            // entries match, the last one wins.
            for (const auto& known : saved)
                if (DeviceFleet::isValidName (known.name) && Ipv4Address::canonical (known.address) == Ipv4Address::canonical (address))
                    device = { known.name, address, known.autoReconnect };

            devices.push_back (device);
        }
    }

    // The fleet already holds its first device, so that one is altered in place and only the later
    // ones are added.
    auto& first = fleet.getLink (0);

    if (DeviceFleet::isValidName (devices.front().name))
        fleet.rename (0, devices.front().name);

    if (devices.front().address.isNotEmpty())
    {
        first.setAddress (devices.front().address);
        // The window's property gets the same address as the link. The null argument means no undo
        // manager, so restoring is not an undoable step.
        first.oscInterface.guiComponents.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP,
                                                      devices.front().address, nullptr);
    }

    first.setAutoReconnect (devices.front().autoReconnect);

    for (size_t i = 1; i < devices.size(); ++i)
    {
        const auto& device = devices[i];
        // A name that is invalid or already in the fleet is passed on as empty: of two entries
        // called "left", the second is added without its name instead of clashing with the first.
        const auto name = DeviceFleet::isValidName (device.name) && fleet.indexOfName (device.name) < 0 ? device.name
                                                                                                        : juce::String();

        // A list edited by hand may hold what the list would refuse; such a device is left out.
        if (fleet.add (name, device.address) == SUCCESS)
            fleet.getLink (fleet.size() - 1).setAutoReconnect (device.autoReconnect);
    }
}

bool SavedSettings::firstAddressWasGiven() const
{
    return runAddresses.quorvelIp.isNotEmpty() || settings.getValue (PersistKeys::quorvelIp.toString()).isNotEmpty();
}

SavedSettings::WindowValues SavedSettings::loadWindowValues() const
{
    WindowValues values;
    values.computerIp = runAddresses.computerIp.isNotEmpty() ? runAddresses.computerIp
                                                             : settings.getValue (PersistKeys::computerIp.toString());
    values.dontShowPresetDisclaimerAgain = settings.getBoolValue (PersistKeys::dontShowPresetDisclaimerAgain.toString(), false);
    values.dontShowApplyAlertAgain = settings.getBoolValue (PersistKeys::dontShowApplyAlertAgain.toString(), false);
    values.dontShowNetworkSecurityDisclaimerAgain = settings.getBoolValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), false);
    values.presetDirectory = settings.getValue (PersistKeys::lastOpenedPresetDirectory.toString());

    // No stored list leaves the optional empty, whereas a stored list without files gives an empty
    // array, so the caller can tell the two apart.
    if (const auto files = settings.getXmlValue (PersistKeys::userPresetFiles.toString()))
    {
        juce::StringArray paths;

        for (auto* file : files->getChildWithTagNameIterator ("File"))
            paths.add (file->getStringAttribute ("path"));

        values.userPresetFiles = paths;
    }

    return values;
}

void SavedSettings::storeWindowValues (const WindowValues& values)
{
    // An address given for this run only leaves the saved one as it was.
    if (runAddresses.computerIp.isEmpty() || values.computerIp != runAddresses.computerIp)
        settings.setValue (PersistKeys::computerIp.toString(), values.computerIp);

    settings.setValue (PersistKeys::dontShowPresetDisclaimerAgain.toString(), values.dontShowPresetDisclaimerAgain);
    settings.setValue (PersistKeys::dontShowApplyAlertAgain.toString(), values.dontShowApplyAlertAgain);
    settings.setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), values.dontShowNetworkSecurityDisclaimerAgain);
    settings.setValue (PersistKeys::lastOpenedPresetDirectory.toString(), values.presetDirectory);

    // Written even when the values hold no list, so the next load finds an empty list and no
    // longer "none".
    juce::XmlElement files ("PresetFiles");

    for (const auto& path : values.userPresetFiles.value_or (juce::StringArray()))
        files.createNewChildElement ("File")->setAttribute ("path", path);

    settings.setValue (PersistKeys::userPresetFiles.toString(), &files);
}

void SavedSettings::storeDevices (const DeviceFleet& fleet)
{
    const auto& first = fleet.getLink (0);
    const auto quorvelIp = first.getAddress();
    const auto runDevices = runAddresses.quorvelIp.isNotEmpty();

    // If the run was given B and the first device is still at B, the saved address stays. Once the
    // user moves it to C, C is saved.
    if (! runDevices || quorvelIp != runAddresses.quorvelIp)
        settings.setValue (PersistKeys::quorvelIp.toString(), quorvelIp);

    settings.setValue (PersistKeys::autoReconnect.toString(), first.getAutoReconnect());

    // The fleet holds the run's devices here, and writing them would overwrite the saved list.
    if (runDevices)
        return;

    // The address and reconnect setting are already in their own keys, so the list would add
    // nothing. An older list must be removed, or its further devices would come back at the next
    // start.
    if (fleet.size() == 1 && first.getName() == "quorvel-1")
    {
        settings.removeValue (PersistKeys::devices.toString());
        return;
    }

    juce::XmlElement list ("Devices");

    // Starts at 0 because the first device's name is kept only in the list.
    for (int i = 0; i < fleet.size(); ++i)
    {
        const auto& link = fleet.getLink (i);
        auto* device = list.createNewChildElement ("Device");
        device->setAttribute ("name", link.getName());
        device->setAttribute ("address", link.getAddress());
        device->setAttribute ("autoReconnect", link.getAutoReconnect());
    }

    settings.setValue (PersistKeys::devices.toString(), &list);
}

RemoteControl::Settings SavedSettings::loadRemoteControlSettings()
{
    RemoteControl::Settings remoteSettings;
    // Port 0 given for this run counts as given and overrides the saved port; only a negative
    // value falls back to it.
    remoteSettings.port = runAddresses.remotePort >= 0 ? runAddresses.remotePort
                                                       : settings.getIntValue (PersistKeys::remoteControlPort.toString(), 0);
    remoteSettings.address = settings.getValue (PersistKeys::remoteControlAddress.toString(), "127.0.0.1");
    remoteSettings.allowedClients = juce::StringArray::fromTokens (settings.getValue (PersistKeys::remoteControlAllow.toString()), ",", "");
    // An empty setting, or doubled commas as in "A,,B", must not leave blank entries among the
    // clients.
    remoteSettings.allowedClients.removeEmptyStrings();
    // This run can grant the permission but not withdraw it: without the run's flag, a saved true
    // still holds.
    remoteSettings.allowApply = runAddresses.remoteAllowApply
                                || settings.getBoolValue (PersistKeys::remoteControlAllowApply.toString(), false);

    if (runAddresses.remoteAddress.isNotEmpty())
    {
        remoteSettings.address = runAddresses.remoteAddress;
        settings.setValue (PersistKeys::remoteControlAddress.toString(), runAddresses.remoteAddress);
    }

    if (! runAddresses.remoteAllow.isEmpty())
    {
        remoteSettings.allowedClients = runAddresses.remoteAllow;
        settings.setValue (PersistKeys::remoteControlAllow.toString(), runAddresses.remoteAllow.joinIntoString (","));
    }

    return remoteSettings;
}

// Joins the clients with commas because loading splits at them; an entry that itself held a comma
// would come back as two.
void SavedSettings::storeRemoteControlSettings (const RemoteControl::Settings& remoteSettings)
{
    settings.setValue (PersistKeys::remoteControlPort.toString(), remoteSettings.port);
    settings.setValue (PersistKeys::remoteControlAddress.toString(), remoteSettings.address);
    settings.setValue (PersistKeys::remoteControlAllow.toString(), remoteSettings.allowedClients.joinIntoString (","));
    settings.setValue (PersistKeys::remoteControlAllowApply.toString(), remoteSettings.allowApply);
}
