#include "presets/PresetFile.h"

#include "common/SafeXmlText.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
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

    // A folder in the target's place is never replaced. The system's own
    // refusal cannot be relied on: Wine's file replacement, for one, puts the
    // file where the folder was and loses what the folder held.
    if (target.isDirectory())
        return false;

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
    if (file.getSize() > (juce::int64) SafeXmlText::maxBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return parse (bytes.getData(), bytes.getSize());
}

juce::ValueTree PresetFile::parse (const void* data, size_t size)
{
    const auto text = SafeXmlText::fromBytes (data, size);
    return text.has_value() ? parse (*text) : juce::ValueTree();
}

juce::ValueTree PresetFile::parse (const juce::String& text)
{
    if (! SafeXmlText::isSafeToParse (text))
        return {};

    // The parser carries on past some faults; any fault means this is no preset file.
    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    return treeFromElement (*xml);
}
