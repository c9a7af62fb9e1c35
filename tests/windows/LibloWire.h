#pragma once

// The line protocol between the Windows tests and the Linux process that runs
// liblo for them (LibloPeerHost.cpp), over TCP on loopback. Each line is words
// separated by single spaces; byte strings travel as lowercase hex, "-" when
// empty. An OSC message travels as its path, its type tags and one word per
// argument, so that liblo alone encodes and decodes OSC:
//   i c: decimal   h: decimal   f m: 8 hex digits of the bits   d t: 16 hex digits
//   s S b: the bytes in hex     T F N I: no word
//
// Requests on a command connection, each answered "OK ..." or "ERR ...":
//   SEND FROM_PORT HOST_HEX PORT PATH_HEX TYPES ARGS...   -> OK BYTES_SENT
//   BUNDLE HOST_HEX PORT COUNT, then COUNT lines PATH_HEX TYPES ARGS... -> OK BYTES_SENT
//   DESERIALISE DATA_HEX                                 -> OK TYPES ARGS... | ERR CODE
//   PATH DATA_HEX                                        -> OK PATH_HEX | ERR
// A connection that starts with SERVE gets "PORT N" for a new liblo server
// thread and then "MSG PATH_HEX TYPES ARGS..." for each message it receives,
// until the connection closes. One that starts with RUN NAME N ARG_HEX... runs
// the simulator or one of liblo's tools (oscsend, oscdump) with those
// arguments: "OUT DATA_HEX" for its output, then "EXIT CODE"; closing the
// connection kills it.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace LibloWire
{
    inline std::string toHex (const void* data, size_t size)
    {
        if (size == 0)
            return "-";

        static const char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve (size * 2);

        for (size_t i = 0; i < size; ++i)
        {
            const auto byte = static_cast<const unsigned char*> (data)[i];
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }

        return text;
    }

    inline std::string toHex (const std::string& bytes) { return toHex (bytes.data(), bytes.size()); }

    inline bool fromHex (const std::string& text, std::string& bytes)
    {
        bytes.clear();

        if (text == "-")
            return true;

        if (text.size() % 2 != 0)
            return false;

        const auto value = [] (char c) -> int
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };

        for (size_t i = 0; i < text.size(); i += 2)
        {
            const auto high = value (text[i]), low = value (text[i + 1]);

            if (high < 0 || low < 0)
                return false;

            bytes += static_cast<char> ((high << 4) | low);
        }

        return true;
    }

    // Takes the next whole line out of what a connection has received so far.
    inline bool takeLine (std::string& pending, std::string& line)
    {
        const auto end = pending.find ('\n');

        if (end == std::string::npos)
            return false;

        line = pending.substr (0, end);
        pending.erase (0, end + 1);
        return true;
    }

    inline std::vector<std::string> split (const std::string& line)
    {
        std::vector<std::string> words;
        size_t start = 0;

        while (start <= line.size())
        {
            const auto end = line.find (' ', start);
            words.push_back (line.substr (start, end == std::string::npos ? std::string::npos : end - start));

            if (end == std::string::npos)
                break;

            start = end + 1;
        }

        return words;
    }

    // The number of argument words a type tag takes.
    inline bool takesWord (char type) { return std::strchr ("TFNI", type) == nullptr; }

    inline bool isKnownType (char type) { return std::strchr ("ihfdsSbcmtTFNI", type) != nullptr; }

    template <typename Bits>
    std::string bitsToHex (Bits bits)
    {
        char text[2 * sizeof (Bits) + 1];
        static const char digits[] = "0123456789abcdef";

        for (size_t i = 0; i < 2 * sizeof (Bits); ++i)
            text[i] = digits[(bits >> (4 * (2 * sizeof (Bits) - 1 - i))) & 15];

        text[2 * sizeof (Bits)] = 0;
        return text;
    }

    template <typename Bits>
    bool hexToBits (const std::string& text, Bits& bits)
    {
        if (text.size() != 2 * sizeof (Bits))
            return false;

        bits = 0;

        for (auto c : text)
        {
            int v = -1;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;

            if (v < 0)
                return false;

            bits = static_cast<Bits> ((bits << 4) | static_cast<Bits> (v));
        }

        return true;
    }
} // namespace LibloWire
