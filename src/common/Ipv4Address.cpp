#include "common/Ipv4Address.h"

#include <regex>

namespace
{
    // A prefix length must be plain decimal digits with a value of 0 to 32:
    // anything looser ("abc", "-1", "1x") could hand the device an address it
    // cannot use and leave it unreachable.
    bool isValidPrefixLength (const juce::String& text)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789"))
            return false;

        // Leading zeros carry no value; more than two digits beyond them exceed 32.
        const auto significant = text.trimCharactersAtStart ("0");
        return significant.length() <= 2 && significant.getIntValue() <= 32;
    }
} // namespace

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

ErrorCode Ipv4Address::check (const juce::String& ipAddress, bool allowCidr)
{
    const auto formatError = allowCidr ? INVALID_IP_FORMAT_WITH_CIDR : INVALID_IP_FORMAT;

    juce::StringArray parts;
    parts.addTokens (ipAddress, "/", "");
    parts.trim();
    parts.removeEmptyStrings (true);

    if (parts.size() != 1 && parts.size() != 2)
        return formatError;

    if (! isValid (parts[0]))
        return formatError;

    if (parts.size() == 1)
        return SUCCESS;

    if (! allowCidr)
        return INVALID_IP_FORMAT;

    return isValidPrefixLength (parts[1]) ? SUCCESS : INVALID_CIDR_VALUE;
}
