#pragma once

#include <cstdint>
#include <string>

// One device state as the device sends it: an OSC int32, float32 or string.
struct StateValue
{
    char type = 'i'; // 'i', 'f' or 's'
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string text;

    static StateValue ofInt (std::int32_t value);
    static StateValue ofFloat (float value);
    static StateValue ofString (std::string value);

    // The value as a log line shows it: 3, 0.28, "text".
    std::string describe() const;

    // Numbers in the shortest form that reads back the same ("3", "0.28", "-2.5").
    static std::string formatNumber (double value);

    // Strings in log lines come from the network: quote them and escape
    // anything that could break a line or a terminal.
    static std::string quote (const std::string& raw);
};
