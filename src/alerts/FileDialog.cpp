/*
 * Wraps the native file chooser in a launcher that reports the chosen file later through a
 * callback.
 */
#include "alerts/FileDialog.h"

namespace FileDialog
{
    Launcher nativeLauncher (std::unique_ptr<juce::FileChooser>& holder)
    {
        // The holder is captured by reference, so it must outlive the launcher.
        return [&holder] (const Request& request, Result onResult)
        {
            holder = std::make_unique<juce::FileChooser> (request.title, request.startFolder, request.pattern, true);
            holder->launchAsync (request.flags, [onResult = std::move (onResult)] (const juce::FileChooser& chooser)
            {
                onResult (chooser.getResult());
            });
        };
    }
} // namespace FileDialog
