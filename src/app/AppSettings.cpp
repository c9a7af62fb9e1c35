#include "app/AppSettings.h"

namespace AppSettings
{
    juce::PropertiesFile::Options makeOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "quorvelControl";
        options.filenameSuffix = "settings";
        options.folderName = "quorvelControl";
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.commonToAllUsers = false;

       #if JUCE_LINUX || JUCE_BSD
        // Follow the desktop convention ($XDG_CONFIG_HOME, else ~/.config) rather
        // than the framework's folder directly in the home directory. An absolute
        // folder name replaces the framework's base folder.
        auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

        if (configHome.isEmpty() || ! juce::File::isAbsolutePath (configHome))
            configHome = juce::File ("~/.config").getFullPathName();

        options.folderName = juce::File (configHome).getChildFile ("quorvelControl").getFullPathName();
       #endif

        return options;
    }

    juce::File getSettingsFile()
    {
        return makeOptions().getDefaultFile();
    }
} // namespace AppSettings
