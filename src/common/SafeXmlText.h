#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// JUCE's XML parser is not written for hostile text: it reads past the end of
// a broken entity reference, never returns from a processing instruction
// between an element's children, and descends one level of recursion per
// nested element. Files the program reads from disk (presets, its settings)
// pass these checks before they reach the parser.
struct SafeXmlText
{
    static constexpr size_t maxBytes = 1024 * 1024;
    static constexpr int maxTags = 1000;

    // The text of a file's bytes, if they are strict UTF-8 (a byte order mark
    // allowed), not empty, at most maxBytes long and safe to parse.
    static std::optional<juce::String> fromBytes (const void* data, size_t size);

    // No DTD, no processing instruction after the declaration, only well-formed
    // entity references, at most maxTags tags.
    static bool isSafeToParse (const juce::String& text);
};
