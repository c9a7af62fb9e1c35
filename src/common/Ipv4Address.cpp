#include "common/Ipv4Address.h"

#include <regex>

bool Ipv4Address::isValid (const juce::String& text)
{
    const std::regex pattern ("^(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
                              "(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$",
                              std::regex::ECMAScript);

    return std::regex_match (text.toStdString(), pattern);
}

juce::String Ipv4Address::canonical (const juce::String& text)
{
    if (! isValid (text))
        return {};

    juce::StringArray parts;
    parts.addTokens (text, ".", {});

    // Read as decimal: "010" is ten, never eight.
    for (auto& part : parts)
        part = juce::String (part.getIntValue());

    return parts.joinIntoString (".");
}
