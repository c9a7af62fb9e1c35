#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// How a window asks the user for a file or a folder: a request, and a launcher
// that answers it later. The native chooser by default; tests put a launcher
// in its place that answers at once.
namespace FileDialog
{
    // What a file dialog is asked to show.
    struct Request
    {
        juce::String title;
        juce::File startFolder;
        juce::String pattern;
        int flags = 0;
    };

    // Receives the chosen file or folder; an empty File when the dialog was cancelled.
    using Result = std::function<void (const juce::File&)>;
    using Launcher = std::function<void (const Request&, Result)>;

    constexpr int folderFlags = juce::FileBrowserComponent::openMode
                              | juce::FileBrowserComponent::canSelectDirectories;
    constexpr int openFlags = juce::FileBrowserComponent::openMode
                            | juce::FileBrowserComponent::canSelectFiles;
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode
                            | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::warnAboutOverwriting;

    // The native chooser, launched asynchronously. The chooser must outlive
    // its dialog, so it is kept in the owner's holder until the next one.
    Launcher nativeLauncher (std::unique_ptr<juce::FileChooser>& holder);
} // namespace FileDialog
