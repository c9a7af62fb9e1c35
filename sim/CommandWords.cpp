/*
 * Breaks command lines into words, reads bounded whole numbers and strips blanks, working from the
 * arguments alone and keeping no state.
 */
#include "CommandWords.h"

#include <cstdlib>

namespace CommandWords
{
    // With maxWords 2, "set  X 1 " gives "set" and "X 1"; a blank line or a maxWords of 0 gives an
    // empty list.
    std::vector<std::string> split (const std::string& line, size_t maxWords)
    {
        std::vector<std::string> words;
        size_t i = 0;

        while (i < line.size() && words.size() < maxWords)
        {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;

            if (i >= line.size())
                break;

            if (words.size() + 1 == maxWords)
            {
                auto rest = line.substr (i);

                while (! rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                    rest.pop_back();

                words.push_back (rest);
                break;
            }

            const auto end = line.find_first_of (" \t", i);
            words.push_back (line.substr (i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? line.size() : end;
        }

        return words;
    }

    // Writes out on success alone, so the caller's value survives a refusal.
    bool readCount (const std::string& text, long low, long high, long& out)
    {
        if (text.empty())
            return false;

        char* end = nullptr;
        const auto value = std::strtol (text.c_str(), &end, 10);

        // "12x" stops at the x and is refused. A number too large for long comes back as the limit
        // of long, which the range check refuses unless the bound is that limit.
        if (end == nullptr || *end != '\0' || value < low || value > high)
            return false;

        out = value;
        return true;
    }

    std::string trim (std::string line)
    {
        while (! line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();

        // A line of blanks finds no start, and substr would throw on npos.
        const auto start = line.find_first_not_of (" \t");
        return start == std::string::npos ? std::string() : line.substr (start);
    }
} // namespace CommandWords
