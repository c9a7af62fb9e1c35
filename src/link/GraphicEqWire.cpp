/*
 * Converts gains to and from text and packed integers. The packing holds only while a gain's
 * magnitude stays below 100, since a larger one would spill into the band's digits.
 */
#include "link/GraphicEqWire.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace GraphicEqWire
{
    int encodeBandGain (int band, int gain)
    {
        // Band 2 with gain -3 gives -(200 + 3) = -203; with gain 4 it gives 204.
        return gain >= 0 ? 100 * band + gain
                         : -(100 * band - gain);
    }

    BandGain decodeBandGain (int code)
    {
        BandGain result;
        // For -203, dividing by -100 truncates to band 2, and fmod keeps the sign, leaving -3.
        result.band = code < -99 ? code / -100 : code / 100;
        result.gain = std::fmod ((double) code, 100.0);
        return result;
    }

    juce::String formatGain (double gain)
    {
        if (gain == 0.0)
            gain = 0.0; // no "-0"

        std::ostringstream stream;
        // The classic locale keeps the decimal sign a point; a comma would split the gain in
        // parseGains.
        stream.imbue (std::locale::classic());
        stream.precision (6);
        stream << gain;
        return juce::String (stream.str());
    }

    std::vector<float> parseGains (const juce::String& gainsText)
    {
        std::vector<float> gains;

        const auto read = [&gains] (const juce::String& part)
        {
            const auto value = part.getFloatValue();

            // "nan" reads as a number but would leave a slider without a value.
            gains.push_back (std::isnan (value) ? 0.0f : value);
        };

        auto rest = gainsText;

        // A text of "3,,-2," gives 3, 0 and -2.
        for (auto comma = rest.indexOfChar (','); comma >= 0; comma = rest.indexOfChar (','))
        {
            read (rest.substring (0, comma));
            rest = rest.substring (comma + 1);
        }

        if (rest.isNotEmpty())
            read (rest);

        return gains;
    }
} // namespace GraphicEqWire
