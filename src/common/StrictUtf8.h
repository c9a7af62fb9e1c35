#pragma once

#include <juce_core/juce_core.h>

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF and
// no NUL. JUCE's own check lets overlong forms through, and JUCE's strings then
// miscount them (reading or writing past their buffers), so text from outside
// is checked here before it becomes a juce::String.
struct StrictUtf8
{
    static bool isValid (const void* data, size_t size) noexcept
    {
        const auto* text = static_cast<const juce::uint8*> (data);
        size_t i = 0;

        while (i < size)
        {
            const auto lead = text[i];
            size_t extra = 0;
            juce::uint32 codePoint = 0;

            if (lead == 0)
                return false;

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            if ((lead & 0xe0) == 0xc0)      { extra = 1; codePoint = lead & 0x1fu; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; }
            else                            return false;

            if (extra > size - i - 1)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = text[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            static constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };

            if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }
};
