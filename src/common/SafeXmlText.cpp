/*
 * Screens XML text before it is parsed: fromBytes checks size and encoding, makes the string and
 * hands it to isSafeToParse, which searches for forbidden constructs and then walks the characters
 * once, counting tags and measuring entity references with entityLength. Nothing is repaired: text
 * is refused or passes unchanged, apart from a dropped byte order mark.
 */
#include "common/SafeXmlText.h"

#include "common/StrictUtf8.h"

#include <cstring>

namespace
{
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

        // Adds up digits until the ';': "#x41;" gives the code 4 * 16 + 1 = 65 and the length 5.
        // The limit of eight digits keeps the code far inside 64 bits, and the string's closing
        // zero is no digit, so the walk cannot run past it.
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
} // namespace

std::optional<juce::String> SafeXmlText::fromBytes (const void* data, size_t size)
{
    auto* start = static_cast<const char*> (data);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }

    // Checked after the mark is removed, so a file holding nothing else counts as empty.
    if (size == 0 || size > maxBytes || ! StrictUtf8::isValid (start, size))
        return std::nullopt;

    auto text = juce::String::fromUTF8 (start, (int) size);

    if (! isSafeToParse (text))
        return std::nullopt;

    return text;
}

bool SafeXmlText::isSafeToParse (const juce::String& text)
{
    // No DTD: no entity tricks (reading other local files, expansion bombs) either.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return false;

    auto afterDeclaration = text.trimStart();

    if (afterDeclaration.startsWith ("<?"))
        afterDeclaration = afterDeclaration.fromFirstOccurrenceOf ("?>", false, false);

    if (afterDeclaration.contains ("<?"))
        return false;

    // The tag count bounds the nesting depth, and with it the parser's recursion.
    int tags = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Closing tags count too, so an element with separate start and end tags uses two of the
        // allowance.
        if (c == '<' && ++tags > maxTags)
            return false;

        if (c != '&')
            continue;

        const auto length = entityLength (p);

        if (length == 0)
            return false;

        // The length runs from just after the '&' through the ';', so the walk resumes behind the
        // reference.
        p += length;
    }

    return true;
}
