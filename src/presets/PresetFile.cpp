#include "presets/PresetFile.h"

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

bool PresetFile::write (const juce::ValueTree& preset, const juce::File& target)
{
    const auto xml = preset.createXml();

    if (xml == nullptr)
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
    return parse (file.loadFileAsString());
}

juce::ValueTree PresetFile::parse (const juce::String& text)
{
    // Preset files never carry a DTD. Refusing one keeps entity tricks (reading
    // other local files, expansion bombs) out of the parser.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return {};

    // The parser carries on past some faults; any fault means this is no preset file.
    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    return treeFromElement (*xml);
}
