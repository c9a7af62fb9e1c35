#pragma once

#include <juce_core/juce_core.h>

// What the system says about a failed file operation, on one line: Windows'
// texts end with a line break, and a reason is shown or printed as one line.
inline juce::String systemErrorText (const juce::Result& result)
{
    auto lines = juce::StringArray::fromLines (result.getErrorMessage());
    lines.trim();
    lines.removeEmptyStrings();
    return lines.joinIntoString (" ");
}
