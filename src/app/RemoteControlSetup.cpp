/*
 * Opens the remote control at start and after each change of its settings, both through open(),
 * which reports a failure on standard error and in an alert window. The alert is created at the
 * first failure and used again for later ones.
 */
#include "app/RemoteControlSetup.h"

#include <iostream>

RemoteControlSetup::RemoteControlSetup (RemoteControl& remoteToSetUp, SavedSettings& savedSettings)
    : remote (remoteToSetUp),
      saved (savedSettings)
{
}

RemoteControlSetup::~RemoteControlSetup()
{
    // Cleared before closing, so that close() cannot call the owner's hook during teardown.
    remote.onStateChanged = nullptr;
    remote.close();
}

void RemoteControlSetup::start()
{
    open (saved.loadRemoteControlSettings());
}

RemoteControl::OpenResult RemoteControlSetup::change (const RemoteControl::Settings& newSettings)
{
    // Saved before the attempt, so settings that fail to open are kept too and are tried again at
    // the next start.
    saved.storeRemoteControlSettings (newSettings);
    open (newSettings);
    return remote.getOpenResult();
}

void RemoteControlSetup::open (const RemoteControl::Settings& remoteSettings)
{
    const auto result = remote.open (remoteSettings);

    if (result == RemoteControl::OpenResult::off || result == RemoteControl::OpenResult::listening)
        return;

    const auto reason = remote.getStateText();
    std::cerr << QC_APPLICATION_NAME << ": " << reason << std::endl;

    if (alert == nullptr)
    {
        alert = std::make_unique<CustomAlertWindow> (ERROR_OK);
        alert->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
        alert->setAlwaysOnTop (true);
    }

    alert->setMessage ("ERROR: \n \n" + reason + ".");

    juce::MessageManager::callAsync ([safeThis = juce::WeakReference<RemoteControlSetup> (this)]
    {
        if (safeThis != nullptr && safeThis->alert != nullptr)
            safeThis->alert->showOrBringToFront();
    });
}
