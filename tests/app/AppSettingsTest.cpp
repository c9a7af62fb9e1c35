/*
 * Checks where the settings file lies, which storage options it uses, and that values survive from
 * one run to the next. Each test that works out the path or touches the file first creates a
 * ScopedConfigHome, because the path follows an environment variable that is read again on each
 * call. A run of the program is imitated by building a properties object and destroying it, which
 * writes changed values to disk. Missing or damaged files must behave like empty settings.
 */
#include "TestHelpers.h"
#include "app/AppSettings.h"
#include "link/StateIdentifiers.h"

#include <gtest/gtest.h>

namespace
{
    // Each call builds a new object that has loaded nothing yet, so values read through it come
    // from the file and not from an earlier object's memory.
    std::unique_ptr<juce::ApplicationProperties> openSettings()
    {
        auto properties = std::make_unique<juce::ApplicationProperties>();
        properties->setStorageParameters (AppSettings::makeOptions());
        return properties;
    }
} // namespace

#if JUCE_WINDOWS
TEST (AppSettings, FileLiesInTheRoamingApplicationDataFolder)
{
    TestHelpers::ScopedConfigHome config;

    EXPECT_EQ (AppSettings::getSettingsFile().getFullPathName(),
               config.folder.getChildFile ("quorvelControl\\quorvelControl.settings").getFullPathName());

    // Without the variable (or with a relative one), the folder Windows names
    // for the user's roaming application data.
    const auto roaming = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("quorvelControl\\quorvelControl.settings").getFullPathName();
    TestHelpers::removeEnvironmentVariable ("APPDATA");
    EXPECT_EQ (AppSettings::getSettingsFile().getFullPathName(), roaming);
    TestHelpers::setEnvironmentVariable ("APPDATA", "relative\\folder");
    EXPECT_EQ (AppSettings::getSettingsFile().getFullPathName(), roaming);
    // The expected path itself comes from JUCE, so this checks that it really names the roaming
    // folder and not some other one.
    EXPECT_TRUE (roaming.containsIgnoreCase ("\\AppData\\Roaming\\")) << roaming;
}
#else
TEST (AppSettings, FileLiesInTheDesktopConfigFolder)
{
    TestHelpers::ScopedConfigHome config;

    EXPECT_EQ (AppSettings::getSettingsFile().getFullPathName(),
               config.folder.getChildFile ("quorvelControl/quorvelControl.settings").getFullPathName());

    TestHelpers::removeEnvironmentVariable ("XDG_CONFIG_HOME");
    // juce::File expands the leading ~ to the user's home folder, so both sides are absolute
    // paths.
    EXPECT_EQ (AppSettings::getSettingsFile().getFullPathName(),
               juce::File ("~/.config/quorvelControl/quorvelControl.settings").getFullPathName());

    // A relative value is not a valid base folder; the default one is used.
    TestHelpers::setEnvironmentVariable ("XDG_CONFIG_HOME", "relative/folder");
    EXPECT_EQ (AppSettings::getSettingsFile().getFullPathName(),
               juce::File ("~/.config/quorvelControl/quorvelControl.settings").getFullPathName());
}
#endif

TEST (AppSettings, OptionsAreThoseOfAPerUserXmlFile)
{
    const auto options = AppSettings::makeOptions();

    EXPECT_EQ (options.applicationName, "quorvelControl");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    // A change is saved after three seconds at the latest while the message loop runs. The
    // round-trip test below does not wait for that and relies on the save made on destruction.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.processLock, nullptr);
}

TEST (AppSettings, ValuesWrittenAtShutdownAreReadBackAtStart)
{
    TestHelpers::ScopedConfigHome config;
    const auto file = AppSettings::getSettingsFile();
    // Starting without a file proves that the one found later was written by this test.
    ASSERT_FALSE (file.exists());

    {
        auto properties = openSettings();
        auto* settings = properties->getUserSettings();
        settings->setValue (PersistKeys::quorvelIp.toString(), "10.0.0.7");
        settings->setValue (PersistKeys::dontShowApplyAlertAgain.toString(), true);
        // Deleting the properties object writes the file, as at shutdown.
    }

    ASSERT_TRUE (file.existsAsFile());

    // Reading the file as plain XML pins down its layout and key names. A round trip through the
    // same class would still pass if both writing and reading changed together.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    // The key is spelled out instead of taken from PersistKeys, so renaming the constant's text,
    // which would orphan values already saved, fails here.
    auto* value = xml->getChildByAttribute ("name", "persist.quorvel.ip");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getTagName(), "VALUE");
    EXPECT_EQ (value->getStringAttribute ("val"), "10.0.0.7");
    EXPECT_EQ (xml->getChildByAttribute ("name", "persist.dontShowApplyAlertAgain")->getStringAttribute ("val"), "1");

    auto properties = openSettings();
    auto* settings = properties->getUserSettings();
    EXPECT_EQ (settings->getValue (PersistKeys::quorvelIp.toString()), "10.0.0.7");
    EXPECT_TRUE (settings->getBoolValue (PersistKeys::dontShowApplyAlertAgain.toString(), false));
    // Keys are case-sensitive.
    EXPECT_EQ (settings->getValue ("PERSIST.QUORVEL.IP"), "");
}

TEST (AppSettings, MissingOrMalformedFileGivesDefaults)
{
    TestHelpers::ScopedConfigHome config;
    const auto file = AppSettings::getSettingsFile();

    const juce::StringArray contents { "", "<PROPERTIES><VALUE name=\"persist.quorvel.ip\" val=", "\x01\x02 not xml at all" };

    // Round -1 writes nothing and so covers the missing file. It has to come first, since the
    // later rounds leave a file behind. The others cover an empty file, XML cut off inside an
    // attribute, and text that is not XML.
    for (int i = -1; i < contents.size(); ++i)
    {
        SCOPED_TRACE (i);

        if (i >= 0)
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (contents[i]));
        }

        auto properties = openSettings();
        auto* settings = properties->getUserSettings();
        EXPECT_EQ (settings->getValue (PersistKeys::quorvelIp.toString()), "");
        EXPECT_EQ (settings->getValue (PersistKeys::computerIp.toString()), "");
        EXPECT_FALSE (settings->getBoolValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), false));
        // No entry at all may be left, so a file that breaks off in the middle is not taken over
        // in part.
        EXPECT_EQ (settings->getAllProperties().size(), 0);
    }
}
