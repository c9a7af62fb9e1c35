/*
 * Builds a hidden, always-on-top alert naming the kept settings file, and queues a message that
 * shows it later. An empty file leaves the window pointer null.
 */
#include "app/SettingsFileNotice.h"

SettingsFileNotice::SettingsFileNotice (const juce::File& keptFile)
{
    if (keptFile == juce::File())
        return;

    // This object owns the window, so the queued call holds only a SafePointer, which turns null
    // if the notice is destroyed first.
    window = std::make_unique<CustomAlertWindow> (INFO_OK);
    window->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
    window->setMessage (messageFor (keptFile));
    window->setAlwaysOnTop (true);

    // Shown once the main window is up and the message loop runs, centred over it.
    juce::MessageManager::callAsync ([safeWindow = juce::Component::SafePointer<CustomAlertWindow> (window.get())]
    {
        if (safeWindow != nullptr)
            safeWindow->setVisible (true);
    });
}

SettingsFileNotice::~SettingsFileNotice() = default;

juce::String SettingsFileNotice::messageFor (const juce::File& keptFile)
{
    return "The settings file could not be read. \nThe program starts with the default settings. \n"
           "The old file is kept as: \n"
           + keptFile.getFullPathName();
}
