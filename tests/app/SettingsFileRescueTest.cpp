/*
 * Puts damaged, odd and sound settings files where the program looks for them, starts the program
 * and checks what became of the file, the copy kept aside, the loaded values and the notice
 * window. ProgramStart carries each run through its path: the file is examined and perhaps moved
 * first, then the properties open what is left, then the main component reads them. That order
 * matters, because at least one of the inputs would hang the XML parser if it got that far. The
 * last test calls the set-aside step directly and checks how kept files are named.
 */
#include "TestHelpers.h"
#include "app/AppSettings.h"
#include "app/MainComponent.h"
#include "app/SettingsFileNotice.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    juce::MemoryBlock bytesOf (const std::string& text)
    {
        // The size is passed along, so zero bytes inside the text are kept. The binary case also
        // gives its std::string a length, as its first byte is zero and would otherwise end it at
        // once.
        return { text.data(), text.size() };
    }

    // Shared by most cases, so the address field shows whether a file was read: this address if it
    // was, the default if not.
    const std::string savedAddress = R"(<VALUE name="persist.quorvel.ip" val="10.1.2.3"/>)";

    // The tags balance, so only the depth can make the file unreadable. The root adds a level:
    // nested (1200) reaches 1201.
    std::string nested (int depth)
    {
        std::string text = "<PROPERTIES>" + savedAddress;

        for (int i = 0; i < depth; ++i)
            text += "<a>";

        for (int i = 0; i < depth; ++i)
            text += "</a>";

        return text + "</PROPERTIES>";
    }

    // One start of the program as Main.cpp does it: set aside, open, build the window's content.
    struct ProgramStart
    {
        // The initialiser runs before the body, so a bad file has left its place before
        // getUserSettings opens anything.
        ProgramStart()
            : notice (AppSettings::setAsideUnreadableFile (AppSettings::getSettingsFile()))
        {
            properties.setStorageParameters (AppSettings::makeOptions());
            main = std::make_unique<MainComponent> (*properties.getUserSettings());
            main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            main->setVisible (true);
        }

        ~ProgramStart()
        {
            // The main component was built on the settings object that closeFiles deletes, so it
            // has to go first. Closing also saves changes still pending.
            main.reset();
            properties.closeFiles();
        }

        juce::ApplicationProperties properties;
        SettingsFileNotice notice;
        std::unique_ptr<MainComponent> main;
    };
} // namespace

TEST (SettingsFileRescue, AnUnreadableFileIsKeptAsideOnceAndTheProgramStartsWithDefaults)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    // Some cases are broken XML, others are well formed and still refused: the entity, the deep
    // nesting, the size and the foreign root element.
    const Case cases[] = {
        // JUCE's parser never returns from this one.
        { "processing instruction inside the root", bytesOf ("<PROPERTIES>" + savedAddress + "<?x?>y</PROPERTIES>") },
        { "document type with an entity",
          bytesOf ("<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY ip \"10.1.2.3\">]>\n"
                   "<PROPERTIES><VALUE name=\"persist.quorvel.ip\" val=\"&ip;\"/></PROPERTIES>") },
        { "malformed entity", bytesOf (R"(<PROPERTIES><VALUE name="persist.quorvel.ip" val="10.1.2.3&#"/></PROPERTIES>)") },
        { "overlong UTF-8", bytesOf ("<PROPERTIES><VALUE name=\"persist.quorvel.ip\" val=\"10.1.2.3\xc0\xae\"/></PROPERTIES>") },
        { "truncated", bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  " + savedAddress + "\n  <VALUE name=\"persist.comp") },
        { "empty", {} },
        { "binary garbage", bytesOf (std::string ("\x00\xff\x13\x37PROP\x01\x02\x03\xfe\x80<PROPERTIES>", 20)) },
        { "nested too deep", bytesOf (nested (1200)) },
        { "too large", bytesOf ("<PROPERTIES>" + savedAddress + "<VALUE name=\"x\" val=\"" + std::string (1100 * 1024, 'x') + "\"/></PROPERTIES>") },
        { "another document", bytesOf ("<Stage_1 GraphicEqBypassed=\"1\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A config home for each case, so the kept file gets the plain .bad name every time.
        TestHelpers::ScopedConfigHome config;
        const auto file = AppSettings::getSettingsFile();
        const auto kept = file.getSiblingFile ("quorvelControl.settings.bad");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // (Writing no data would delete the file.)
        ASSERT_TRUE (c.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        ASSERT_TRUE (file.existsAsFile());

        {
            ProgramStart start;
            auto& main = *start.main;
            EXPECT_TRUE (main.isShowing());
            EXPECT_EQ (main.connectionPanel.quorvelIpLabel.getText(), DefaultStates::DEFAULT_QUORVEL_IP);
            // Nothing of the bad file leaks into the settings, not even the address that several
            // cases hold in readable form.
            EXPECT_EQ (start.properties.getUserSettings()->getAllProperties().size(), 0);

            juce::MemoryBlock keptBytes;
            ASSERT_TRUE (kept.loadFileAsData (keptBytes));
            // Compared by size first: JUCE compares two empty blocks through a null pointer.
            ASSERT_EQ (keptBytes.getSize(), c.bytes.getSize());
            EXPECT_TRUE (keptBytes.isEmpty() || keptBytes == c.bytes);
            EXPECT_FALSE (file.exists());

            ASSERT_NE (start.notice.window, nullptr);
            // The window need not be up when the constructor returns, so the message loop runs
            // until it is.
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return start.notice.window->isVisible(); }));
            EXPECT_EQ (start.notice.window->windowType, INFO_OK);
            EXPECT_TRUE (start.notice.window->messageLabel.getText().contains (kept.getFullPathName()));
        }

        // The run wrote a good file; the next start has nothing to tell and keeps the earlier copy.
        ProgramStart next;
        EXPECT_EQ (next.notice.window, nullptr);
        EXPECT_TRUE (kept.existsAsFile());
        // With .bad taken, a second rescue would have had to use this name.
        EXPECT_FALSE (file.getSiblingFile ("quorvelControl.settings.bad-2").exists());
    }
}

TEST (SettingsFileRescue, AReadableFileStaysAndIsRead)
{
    TestHelpers::ScopedConfigHome config;
    const auto file = AppSettings::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // A byte order mark, entities and text outside ASCII are all fine.
   #if JUCE_WINDOWS
    const std::string folder = "C:\\Bühne & Saal";
   #else
    const std::string folder = "/Bühne & Saal";
   #endif
    // The ampersand must be escaped in XML. The folder check below compares with the plain one, so
    // it also proves the decoding.
    const auto text = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + savedAddress
                      + "<VALUE name=\"persist.presetDirectory\" val=\"" + juce::String (folder).replace ("&", "&amp;").toStdString()
                      + "\"/></PROPERTIES>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    ProgramStart start;
    EXPECT_EQ (start.notice.window, nullptr);
    EXPECT_EQ (start.main->connectionPanel.quorvelIpLabel.getText(), "10.1.2.3");
    EXPECT_EQ (start.main->presetManager.getLastOpenedPresetDirectory().getFullPathName(), juce::String::fromUTF8 (folder.c_str()));
    EXPECT_FALSE (file.getSiblingFile ("quorvelControl.settings.bad").exists());
}

TEST (SettingsFileRescue, KeptFilesAreNeverOverwritten)
{
    TestHelpers::ScopedConfigHome config;
    const auto file = AppSettings::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    for (const auto* expected : { "quorvelControl.settings.bad", "quorvelControl.settings.bad-2", "quorvelControl.settings.bad-3" })
    {
        // The content ends in the expected name, so each kept file shows which pass wrote it and
        // an overwritten one would be noticed.
        const auto content = juce::String ("<PROPERTIES><?x?>") + expected;
        ASSERT_TRUE (file.replaceWithText (content));

        const auto kept = AppSettings::setAsideUnreadableFile (file);
        EXPECT_EQ (kept, file.getSiblingFile (expected));
        EXPECT_EQ (kept.loadFileAsString(), content);
        EXPECT_FALSE (file.exists());
    }

    // Nothing there, nothing to do.
    EXPECT_EQ (AppSettings::setAsideUnreadableFile (file), juce::File());
}
