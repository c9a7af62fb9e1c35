#include "app/AppSettings.h"

#include "common/SafeXmlText.h"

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
       #elif JUCE_WINDOWS
        // %APPDATA%, as the user and other programs see it; JUCE's own lookup
        // finds the same folder, but ignores the variable when it is changed.
        if (const auto appData = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
            appData.isNotEmpty() && juce::File::isAbsolutePath (appData))
            options.folderName = juce::File (appData).getChildFile ("quorvelControl").getFullPathName();
       #endif

        return options;
    }

    juce::File getSettingsFile()
    {
        return makeOptions().getDefaultFile();
    }

    bool isReadableSettingsText (const void* data, size_t size)
    {
        const auto text = SafeXmlText::fromBytes (data, size);

        if (! text.has_value())
            return false;

        juce::XmlDocument document (*text);
        const auto xml = document.getDocumentElement();

        return xml != nullptr && document.getLastParseError().isEmpty() && xml->hasTagName ("PROPERTIES");
    }

    juce::File setAsideUnreadableFile (const juce::File& settingsFile)
    {
        if (! settingsFile.existsAsFile())
            return {};

        // A huge file is not read into memory to find out that it is too big.
        if (settingsFile.getSize() <= (juce::int64) SafeXmlText::maxBytes)
        {
            juce::MemoryBlock bytes;

            // What cannot be read here cannot be read by JUCE either; it does no harm.
            if (! settingsFile.loadFileAsData (bytes))
                return {};

            if (isReadableSettingsText (bytes.getData(), bytes.getSize()))
                return {};
        }

        auto target = settingsFile.getSiblingFile (settingsFile.getFileName() + ".bad");

        for (int n = 2; target.exists(); ++n)
            target = settingsFile.getSiblingFile (settingsFile.getFileName() + ".bad-" + juce::String (n));

        return settingsFile.moveFileTo (target) ? target : juce::File();
    }
} // namespace AppSettings
