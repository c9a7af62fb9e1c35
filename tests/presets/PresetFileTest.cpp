/*
 * Pins down how a preset travels between a juce::ValueTree and an XML file: the exact bytes
 * written, the form in which values come back, and which input is refused. Two filled trees go
 * through PresetManager::capturePresetValues to give the sample preset, PresetFile::write puts it
 * in a temporary folder, and the tests compare raw bytes or read the file again. Numbers leave as
 * short text and return as text, so comparisons cast first. Later tests turn to reading: a table
 * of accepted and refused documents, a renamed file loaded through the preset list, and inputs
 * that must be turned away before the XML parser sees them.
 */
#include "TestHelpers.h"
#include "presets/PresetFile.h"
#include "presets/PresetManager.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace PresetTestSupport;

namespace
{
    namespace Q = QuorvelStatePropertyIds;
    namespace G = GuiComponentPropertyIds;

    // The trees as a connected device leaves them: values of every kind the
    // program stores (int from the device, double from the panels, text).
    struct ConnectedTrees
    {
        // The initialisers of the two trees run before this body, although they stand below it, so
        // the first setProperty already reaches a valid tree.
        ConnectedTrees()
        {
            device.setProperty (Q::GRAPHIC_EQ_GAINS, "1.5,-3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,12", nullptr);
            device.setProperty (Q::ADAPTIVE_GAIN_MAX, 9.0, nullptr);
            device.setProperty (Q::ADAPTIVE_GAIN_MIN, 3.0, nullptr);
            device.setProperty (Q::PRE_AMP_STATE, 1, nullptr);
            device.setProperty (Q::PHANTOM_POWER_STATE, 1, nullptr);
            device.setProperty (Q::DENOISER_STRENGTH, 0.28, nullptr);
            device.setProperty (Q::LOW_CUT_FREQUENCY, 155.0, nullptr);
            device.setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 0, nullptr);
            // Reported by the device but no part of a preset: the expected file has no attribute
            // for it, so the capture has to leave it out.
            device.setProperty (Q::SPEECH_DETECTED, 1, nullptr);

            for (const auto& id : { Q::BYPASS_GRAPHIC_EQ, Q::BYPASS_ADAPTIVE_GAIN, Q::BYPASS_COMPRESSOR, Q::BYPASS_LIMITER,
                                    Q::BYPASS_HILO_CUT, Q::BYPASS_DE_ESSER, Q::BYPASS_DENOISER, Q::BYPASS_GAIN_RAMP,
                                    Q::BYPASS_MASTER_VOLUME, Q::BYPASS_BREAK_ATTENUATION, Q::BYPASS_NOISE_GATE,
                                    Q::BYPASS_FEEDBACK_SUPPRESSOR, Q::BYPASS_VOCAL_EQ, Q::BYPASS_OUTPUT_PAD })
                device.setProperty (id, 0, nullptr);

            // One flag is raised as an int and the other as a double. Both are expected as "1" in
            // the file, so the stored type must not show in the text.
            device.setProperty (Q::BYPASS_GRAPHIC_EQ, 1, nullptr);
            device.setProperty (Q::BYPASS_COMPRESSOR, 1.0, nullptr);

            // The device tree holds 1 for its own pre-amp state, yet the file is expected to say
            // ApplyPreAmpState="2". The staged value is therefore the one a preset keeps.
            gui.setProperty (G::PRE_AMP_GUI_STATE, 2.0, nullptr);
            gui.setProperty (G::PHANTOM_POWER_GUI_STATE, 1, nullptr);
        }

        juce::ValueTree device { "QuorvelStates" };
        juce::ValueTree gui { "GuiComponents" };
    };

    // Compared byte for byte, so attribute order, CRLF line ends, the blank line after the
    // declaration and the wrapping all count. Continuation lines are indented to the first
    // attribute: nine spaces here, the length of "<Stage_1 ".
    const char* const stage1File =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<Stage_1 GraphicEqGains=\"1.5,-3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,12\"\r\n"
        "         AdaptiveGainMax=\"9\" AdaptiveGainMin=\"3\" ApplyPreAmpState=\"2\"\r\n"
        "         ApplyPhantomPowerState=\"1\" DenoiserStrength=\"0.28\" LowCutFrequencyInHz=\"155\"\r\n"
        "         LineLevelModeActive=\"0\" GraphicEqBypassed=\"1\" AdaptiveGainBypassed=\"0\"\r\n"
        "         CompressorBypassed=\"1\" LimiterBypassed=\"0\" HiLoCutBypassed=\"0\"\r\n"
        "         DeEsserBypassed=\"0\" DenoiserBypassed=\"0\" GainRampBypassed=\"0\"\r\n"
        "         MasterVolumeBypassed=\"0\" BreakAttenuationBypassed=\"0\" NoiseGateBypassed=\"0\"\r\n"
        "         FeedbackSuppressorBypassed=\"0\" VocalEqBypassed=\"0\" OutputPadBypassed=\"0\"/>\r\n";

    // Loads the file as binary, so line ends stay as they are on disk and a CRLF turned into LF
    // would fail the comparison. A file that can't be loaded leaves the block empty and gives an
    // empty string.
    juce::String bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.toString();
    }

    // Follows the order a save needs: the template first, for the type name and the property
    // order, then the capture, which fills in the values. The source trees end with this function,
    // while the returned preset lives on because a ValueTree shares ownership of its data.
    juce::ValueTree capturedStage1()
    {
        ConnectedTrees trees;
        PresetManager manager;
        auto preset = PresetManager::createPresetTemplate ("Stage_1");
        manager.capturePresetValues (preset, trees.gui, trees.device);
        return preset;
    }
} // namespace

TEST (PresetFile, SavedPresetIsWrittenByteForByte)
{
    ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("Stage_1.xml");

    ASSERT_TRUE (PresetFile::write (capturedStage1(), target));

    EXPECT_EQ (bytesOf (target), juce::String (stage1File));

    // Only the target remains: the temporary file it went through is gone.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count leaves hidden files in, so a temporary file left behind under a hidden name would
    // make it 2 even if the count above still gave 1.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (PresetFile, ReadsBackIntoTheSameTreeAsText)
{
    ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("Stage_1.xml");
    const auto preset = capturedStage1();
    ASSERT_TRUE (PresetFile::write (preset, target));

    const auto read = PresetFile::read (target);

    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (read.getType().toString(), "Stage_1");
    // Eight values and fourteen bypass flags. It is an assertion because the loop below pairs the
    // properties of both trees by index.
    ASSERT_EQ (read.getNumProperties(), 22);

    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto id = preset.getPropertyName (i);
        SCOPED_TRACE (id.toString());
        EXPECT_EQ (read.getPropertyName (i), id);
        // XML attributes carry no types, so an int 1 or a double 0.28 comes back as a string, and
        // whoever uses the tree has to convert it.
        EXPECT_TRUE (read.getProperty (id).isString());

        // Doubles are compared as numbers because their text may differ: 155.0 in the tree is
        // "155" in the file. Ints and strings have one text form here and are compared by it.
        if (preset.getProperty (id).isDouble())
            EXPECT_EQ ((double) read.getProperty (id), (double) preset.getProperty (id));
        else
            EXPECT_EQ (read.getProperty (id).toString(), preset.getProperty (id).toString());
    }
}

TEST (PresetFile, NumbersAreWrittenAsTheShortestTextThatReadsBack)
{
    struct Case
    {
        double value;
        const char* text;
    };

    // The first two rows hold values that are exactly a float. (double) 0.83f is
    // 0.8299999833106995, but "0.83" already leads back to the same float, so the short form is
    // enough. 0.28 and 1.0 / 3.0 are not exact floats and need the digits that restore the double,
    // which for a third means sixteen of them.
    const Case cases[] = {
        { (double) 0.83f, "0.83" }, // a float from the device, widened in the tree
        { (double) -0.1f, "-0.1" },
        { 155.0, "155" },
        { -2.0, "-2" },
        { 0.0, "0" },
        { 0.28, "0.28" }, // a double typed in the program keeps what it needs
        { 1.0 / 3.0, "0.3333333333333333" },
        { 1.0e-7, "1e-07" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (PresetFile::numberText (c.value), c.text);
    }
}

TEST (PresetFile, DeviceFloatsAreSavedShortAndLongFormsStillLoad)
{
    ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("Short.xml");
    // Widening keeps the float's exact value, but as a double it is no longer the number nearest
    // to 0.83. This is the form in which a device value sits in the tree.
    const auto denoiser = (double) 0.83f;
    const auto lowCut = (double) 157.3f;

    juce::ValueTree preset ("Short");
    preset.setProperty (Q::DENOISER_STRENGTH, denoiser, nullptr);
    preset.setProperty (Q::LOW_CUT_FREQUENCY, lowCut, nullptr);
    preset.setProperty (Q::ADAPTIVE_GAIN_MIN, -2.0, nullptr);
    preset.setProperty (Q::LINE_LEVEL_MODE_ACTIVE, 1, nullptr);
    ASSERT_TRUE (PresetFile::write (preset, target));

    EXPECT_EQ (bytesOf (target), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                 "<Short DenoiserStrength=\"0.83\" LowCutFrequencyInHz=\"157.3\" AdaptiveGainMin=\"-2\"\r\n"
                                 "       LineLevelModeActive=\"1\"/>\r\n");

    // What reaches the device again is the same float32 as before.
    const auto read = PresetFile::read (target);
    // Narrowing to float is essential here. The double read from "0.83" differs from the widened
    // 0.8299999833106995, and the two meet again only as float32.
    EXPECT_EQ ((float) (double) read.getProperty (Q::DENOISER_STRENGTH), (float) denoiser);
    EXPECT_EQ ((float) (double) read.getProperty (Q::LOW_CUT_FREQUENCY), (float) lowCut);
    // -2.0 is exact both as a float and as a double, so it can be compared without narrowing.
    EXPECT_EQ ((double) read.getProperty (Q::ADAPTIVE_GAIN_MIN), -2.0);

    // Files written before carry the widened form.
    const auto old = PresetFile::parse (juce::String ("<Old DenoiserStrength=\"0.8299999833106995\" LowCutFrequencyInHz=\"155.0\"/>"));
    // The long digits narrow to 0.83f just as "0.83" does, and "155.0" gives the same number as
    // "155". Both spellings must go on loading.
    ASSERT_TRUE (old.isValid());
    EXPECT_EQ ((float) (double) old.getProperty (Q::DENOISER_STRENGTH), 0.83f);
    EXPECT_EQ ((double) old.getProperty (Q::LOW_CUT_FREQUENCY), 155.0);
}

TEST (PresetFile, EscapesWhatAttributesMayNotHoldAndReadsItBack)
{
    ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("Odd.xml");
    // The apostrophe may stay as it is because the attribute is enclosed in double quotes. The
    // line feed has to become &#10;, since an XML reader turns a raw line break inside an
    // attribute into a space and the text would not come back unchanged.
    const juce::String awkward ("a\"b<c>&d'e\nf");

    juce::ValueTree preset ("Odd");
    // "Note" is not one of the template's properties, which shows that the writer takes whatever
    // the tree holds and not a fixed set of names.
    preset.setProperty ("Note", awkward, nullptr);
    ASSERT_TRUE (PresetFile::write (preset, target));

    EXPECT_EQ (bytesOf (target), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                 "<Odd Note=\"a&quot;b&lt;c&gt;&amp;d'e&#10;f\"/>\r\n");
    EXPECT_EQ (PresetFile::read (target).getProperty ("Note").toString(), awkward);
}

TEST (PresetFile, ReplacesAnExistingFileCompletely)
{
    ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("Stage_1.xml");
    // 500 times 12 characters make 6000 bytes, far more than the new content. If the writer only
    // wrote over the start of the file, the old tail would remain and the byte comparison would
    // fail.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("old content ", 500)));

    ASSERT_TRUE (PresetFile::write (capturedStage1(), target));

    EXPECT_EQ (bytesOf (target), juce::String (stage1File));
}

TEST (PresetFile, FailedWriteReportsFalseAndLeavesNothingBehind)
{
    ScopedTempFolder temp;
    const auto preset = capturedStage1();

    // A folder that does not exist.
    EXPECT_FALSE (PresetFile::write (preset, temp.folder.getChildFile ("missing").getChildFile ("Stage_1.xml")));

    // A target the file system refuses: a name longer than any file name may be.
    const auto tooLong = temp.folder.getChildFile (juce::String::repeatedString ("a", 300) + ".xml");
    EXPECT_FALSE (PresetFile::write (preset, tooLong));

    // A folder in the target's place is left as it is.
    const auto blocked = temp.folder.getChildFile ("Blocked.xml");
    // create() also makes the missing parent folders, so "Blocked.xml" itself becomes a folder,
    // and one with content.
    ASSERT_TRUE (blocked.getChildFile ("keep.txt").create().wasOk());
    EXPECT_FALSE (PresetFile::write (preset, blocked));
    EXPECT_TRUE (blocked.getChildFile ("keep.txt").existsAsFile());

    // Counts only files directly in the folder, hidden ones included. The "Blocked.xml" folder and
    // the file inside it don't count, so 0 means that none of the three attempts left a temporary
    // file.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

TEST (PresetFile, ReadingAcceptsOnlyPlainXml)
{
    struct Case
    {
        const char* label;
        const char* content;
        const char* expectedType; // nullptr: not a preset
    };

    // The two DOCTYPE rows are refused although a general XML parser could expand their entities.
    // &#x110000; lies one past the last Unicode code point, 0x10FFFF. Accepted rows need an
    // attribute A with the value 1, because the loop checks it for each of them.
    const Case cases[] = {
        { "plain", "<Live A=\"1\" B=\"x\"/>", "Live" },
        { "with declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Live A=\"1\"/>", "Live" },
        { "children are kept", "<Live A=\"1\"><Extra C=\"2\"/>text</Live>", "Live" },
        { "empty file", "", nullptr },
        { "not xml", "GraphicEqGains=0,0,0", nullptr },
        { "attribute without value", "<Live A/>", nullptr },
        { "entity from another file", "<?xml version=\"1.0\"?>\n<!DOCTYPE Live [<!ENTITY x SYSTEM \"/etc/hostname\">]>\n<Live A=\"&x;\"/>", nullptr },
        { "entity expansion", "<!DOCTYPE Live [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><Live A=\"&b;\"/>", nullptr },
        { "escaped characters", "<Live A=\"1\" B=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\"/>", "Live" },
        // Text on which the XML parser would read past its end or never return.
        { "lone ampersand", "<Live A=\"1 & 2\"/>", nullptr },
        { "unfinished hex escape", "<Live A=\"1\">&#x", nullptr },
        { "escape of no character", "<Live A=\"&#0;\"/>", nullptr },
        { "escape beyond unicode", "<Live A=\"&#x110000;\"/>", nullptr },
        { "processing instruction among children", "<Live A=\"1\"><?x?>y</Live>", nullptr },
    };

    ScopedTempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each round reuses the same file name. The root is "Live" and not "Case", so a reader
        // that took the type from the file name would fail.
        const auto file = temp.folder.getChildFile ("Case.xml");
        ASSERT_TRUE (file.replaceWithText (c.content));

        const auto tree = PresetFile::read (file);

        if (c.expectedType == nullptr)
        {
            EXPECT_FALSE (tree.isValid());
            continue;
        }

        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getType().toString(), c.expectedType);
        EXPECT_EQ (tree.getProperty ("A"), juce::var ("1"));
    }

    // Covers the five predefined entities, a decimal escape (65 is A) and a hexadecimal one (0x42
    // is 66, B).
    ASSERT_TRUE (temp.folder.getChildFile ("Case.xml").replaceWithText ("<Live A=\"1\" B=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\"/>"));
    EXPECT_EQ (PresetFile::read (temp.folder.getChildFile ("Case.xml")).getProperty ("B"), juce::var ("<&>\"'AB"));

    ASSERT_TRUE (temp.folder.getChildFile ("Case.xml").replaceWithText ("<Live A=\"1\" B=\"x\"><Extra C=\"2\"/></Live>"));
    const auto withChild = PresetFile::read (temp.folder.getChildFile ("Case.xml"));
    // Index 1 proves that attributes keep their order in the document, which the round-trip
    // comparisons by index depend on.
    EXPECT_EQ (withChild.getPropertyName (1).toString(), "B");
    ASSERT_EQ (withChild.getNumChildren(), 1);
    EXPECT_EQ (withChild.getChild (0).getType().toString(), "Extra");
}

TEST (PresetFile, RenamedFileIsListedUnderItsNewName)
{
    ScopedTempFolder temp;
    PresetManager manager;
    FakeFileDialogs dialogs (manager);
    juce::ComboBox box;
    manager.fillPresetBox (box);

    auto preset = PresetManager::createFactoryPreset ("A", "3.0", "9.0", "1", "0", "0.28", "155.0", "0");
    ASSERT_TRUE (PresetFile::write (preset, temp.folder.getChildFile ("A.xml")));
    // Moving the file changes its name only. The root element inside still says A, so name and
    // content now disagree.
    ASSERT_TRUE (temp.folder.getChildFile ("A.xml").moveFileTo (temp.folder.getChildFile ("B.xml")));

    manager.loadPresetFromXml (box);
    // Loading happens in two steps: the call above only opens the dialog, and this answer makes
    // the manager read the file and list it.
    dialogs.answer (temp.folder.getChildFile ("B.xml"));

    // Listed as B everywhere, so list, box and name checks agree; the content is A's.
    EXPECT_EQ (PresetFile::read (temp.folder.getChildFile ("B.xml")).getType().toString(), "A");
    EXPECT_EQ (manager.getPresetNames()[9], "B");
    const auto listed = manager.presetHolder.getChild (9);
    ASSERT_EQ (listed.getNumProperties(), preset.getNumProperties());

    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto id = preset.getPropertyName (i);
        EXPECT_EQ (listed.getPropertyName (i), id);

        // A factory preset mixes text values with bypass flags stored as the double 0.0, while the
        // listed one was read from a file. The flags therefore need a numeric comparison.
        if (preset.getProperty (id).isDouble())
            EXPECT_EQ ((double) listed.getProperty (id), (double) preset.getProperty (id));
        else
            EXPECT_EQ (listed.getProperty (id).toString(), preset.getProperty (id).toString());
    }

    EXPECT_EQ (box.getItemText (9), "B");
    EXPECT_EQ (box.getSelectedItemIndex(), 9);
}

TEST (PresetFile, HostileFilesAreRefusedQuickly)
{
    // Inputs found by fuzzing the reader: without the checks in front of the
    // parser the first never returns, the second reads past its buffer, and the
    // third (overlong UTF-8) makes JUCE's strings write past theirs.
    const juce::File fixtures (juce::String (QC_SOURCE_DIR) + "/tests/presets/fixtures");

    for (auto* name : { "parser-hang-processing-instruction.xml", "parser-overread-broken-entity.xml",
                        "string-overflow-overlong-utf8.xml" })
    {
        SCOPED_TRACE (name);
        const auto file = fixtures.getChildFile (name);
        // Without this check a missing fixture could pass for a refused one.
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_FALSE (PresetFile::read (file).isValid());
    }

    ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("Deep.xml");

    // Text is strict UTF-8; a byte order mark in front is fine.
    const char withBom[] = "\xef\xbb\xbf<Live A=\"1\"/>";
    // sizeof counts the terminating null, which is not part of the document, hence the minus one.
    EXPECT_TRUE (PresetFile::parse (withBom, sizeof (withBom) - 1).isValid());
    // 0xE9 announces a three-byte UTF-8 sequence, but a quotation mark follows where a
    // continuation byte is required.
    const char latin1[] = "<Live A=\"caf\xe9\"/>";
    EXPECT_FALSE (PresetFile::parse (latin1, sizeof (latin1) - 1).isValid());
    // C1 96 decodes to 1 * 64 + 22 = 86, the letter V. UTF-8 requires the shortest form, a single
    // byte here, so the pair is invalid.
    const char overlong[] = "<Live A=\"\xc1\x96\"/>";
    EXPECT_FALSE (PresetFile::parse (overlong, sizeof (overlong) - 1).isValid());

    // Deep nesting would exhaust the parser's stack.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("<a>", 100000)));
    EXPECT_FALSE (PresetFile::read (file).isValid());

    // A huge file is not read at all.
    juce::String huge ("<Live A=\"");
    // 2,097,152 zeros inside an otherwise well-formed element, so the size is the only ground for
    // refusing it.
    huge << juce::String::repeatedString ("0", 2 * 1024 * 1024) << "\"/>";
    ASSERT_TRUE (file.replaceWithText (huge));
    EXPECT_FALSE (PresetFile::read (file).isValid());
}
