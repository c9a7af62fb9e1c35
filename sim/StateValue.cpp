/*
 * Builds values marked with a type letter that says which of intValue, floatValue and text counts,
 * and turns them into text. The describe method chooses by that letter and hands floats to
 * formatNumber and strings to quote.
 */
#include "StateValue.h"

#include <cmath>
#include <cstdio>
#include <utility>

StateValue StateValue::ofInt (std::int32_t value)
{
    StateValue v;
    v.type = 'i';
    v.intValue = value;
    return v;
}

StateValue StateValue::ofFloat (float value)
{
    StateValue v;
    v.type = 'f';
    v.floatValue = value;
    return v;
}

StateValue StateValue::ofString (std::string value)
{
    StateValue v;
    v.type = 's';
    v.text = std::move (value);
    return v;
}

std::string StateValue::describe() const
{
    switch (type)
    {
        case 'i': return std::to_string (intValue);
        case 'f': return formatNumber (floatValue);
        default: return quote (text);
    }
}

std::string StateValue::formatNumber (double value)
{
    if (! std::isfinite (value))
        return std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf");

    // Whole numbers print without decimals, 5.0 as "5", while 0.25 goes on to the general format.
    // The size limit keeps the cast within range.
    if (value == std::floor (value) && std::fabs (value) < 1.0e9)
        return std::to_string (static_cast<long long> (value));

    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", value);
    return text;
}

std::string StateValue::quote (const std::string& raw)
{
    std::string out = "\"";

    for (const auto c : raw)
    {
        // Where char is signed, bytes from 0x80 up would be negative and get escaped; unsigned,
        // UTF-8 text passes unchanged.
        const auto byte = static_cast<unsigned char> (c);

        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20 || byte == 0x7f)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\x%02x", byte);
            out += escaped;
        }
        else
        {
            out += c;
        }
    }

    return out + "\"";
}
