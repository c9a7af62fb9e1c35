#include "presets/PresetFile.h"

#include "state/StrictUtf8.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
    constexpr int maxTags = 1000;
    constexpr juce::int64 maxFileBytes = 1024 * 1024;

    bool isXmlCharacter (juce::int64 c)
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff)
               || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
    }

    // The length of the well-formed entity reference at text (just after its
    // '&'), or 0 if there is none.
    int entityLength (juce::String::CharPointerType text)
    {
        for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (text.compareUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
                return (int) std::strlen (name);

        if (*text != '#')
            return 0;

        const bool hex = text[1] == 'x' || text[1] == 'X';
        int length = hex ? 2 : 1;
        juce::int64 code = 0;

        for (int digits = 0;; ++digits, ++length)
        {
            const auto c = text[length];

            if (c == ';')
                return digits > 0 && isXmlCharacter (code) ? length + 1 : 0;

            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (c)
                                   : (juce::CharacterFunctions::isDigit (c) ? (int) (c - '0') : -1);

            if (value < 0 || digits >= 8)
                return 0;

            code = code * (hex ? 16 : 10) + value;
        }
    }

    // JUCE's parser is not written for hostile text: it reads past the end of a
    // broken entity reference and never returns from a processing instruction
    // between an element's children. A preset file has neither, so such text is
    // refused before it reaches the parser.
    bool isSafeToParse (const juce::String& text)
    {
        // Preset files never carry a DTD: no entity tricks (reading other local
        // files, expansion bombs) either.
        if (text.containsIgnoreCase ("<!DOCTYPE"))
            return false;

        auto afterDeclaration = text.trimStart();

        if (afterDeclaration.startsWith ("<?"))
            afterDeclaration = afterDeclaration.fromFirstOccurrenceOf ("?>", false, false);

        if (afterDeclaration.contains ("<?"))
            return false;

        // The parser descends one level of recursion per nested element; a preset
        // has one element, so a few hundred tags already mean something else.
        int tags = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '<' && ++tags > maxTags)
                return false;

            if (c != '&')
                continue;

            const auto length = entityLength (p);

            if (length == 0)
                return false;

            p += length;
        }

        return true;
    }

    // Attributes become text properties; text elements have no place in a tree.
    juce::ValueTree treeFromElement (const juce::XmlElement& element)
    {
        juce::ValueTree tree (element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
            tree.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);

        for (auto* child : element.getChildIterator())
            if (! child->isTextElement())
                tree.appendChild (treeFromElement (*child), nullptr);

        return tree;
    }
} // namespace

juce::String PresetFile::numberText (double value)
{
    if (! std::isfinite (value))
        return juce::var (value).toString();

    if (value == std::floor (value) && std::abs (value) < 1.0e15)
        return juce::String ((juce::int64) value);

    // Values the device sent arrive as float32 and go back as float32: for those
    // the shortest text that reads back to the same float is the value.
    const auto asFloat = static_cast<float> (value);
    const bool isFloat = static_cast<double> (asFloat) == value;

    for (int digits = 1;; ++digits)
    {
        std::ostringstream out;
        out.imbue (std::locale::classic());
        out << std::setprecision (digits) << value;
        const auto text = juce::String (out.str());
        const auto back = text.getDoubleValue();

        if (digits >= 17 || (isFloat ? static_cast<float> (back) == asFloat : back == value))
            return text;
    }
}

bool PresetFile::write (const juce::ValueTree& preset, const juce::File& target)
{
    const auto xml = preset.createXml();

    if (xml == nullptr)
        return false;

    // The tree prints a double with all its digits ("0.8299999833106995"), which
    // is noise to a reader of the file.
    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto id = preset.getPropertyName (i);
        const auto& value = preset.getProperty (id);

        if (value.isDouble())
            xml->setAttribute (id, numberText (value));
    }

    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        xml->writeTo (out, juce::XmlElement::TextFormat());
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

juce::ValueTree PresetFile::read (const juce::File& file)
{
    // A preset file is a few hundred bytes; a huge file is not read into memory.
    if (file.getSize() > maxFileBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return parse (bytes.getData(), bytes.getSize());
}

juce::ValueTree PresetFile::parse (const void* data, size_t size)
{
    auto* start = static_cast<const char*> (data);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }

    if (size == 0 || size > (size_t) maxFileBytes || ! StrictUtf8::isValid (start, size))
        return {};

    return parse (juce::String::fromUTF8 (start, (int) size));
}

juce::ValueTree PresetFile::parse (const juce::String& text)
{
    if (! isSafeToParse (text))
        return {};

    // The parser carries on past some faults; any fault means this is no preset file.
    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    return treeFromElement (*xml);
}
