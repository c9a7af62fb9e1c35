#pragma once

#include <string>
#include <vector>

// Reading the words of a command line.
namespace CommandWords
{
    // At most maxWords words; the last takes the rest of the line, so that
    // "set Name some text" keeps its text whole.
    std::vector<std::string> split (const std::string& line, size_t maxWords);

    // A whole number from low to high, and nothing else.
    bool readCount (const std::string& text, long low, long high, long& out);

    // Without surrounding blanks and line ends.
    std::string trim (std::string line);
} // namespace CommandWords
