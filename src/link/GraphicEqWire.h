#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The two wire forms of the equaliser's gains, shared by the equaliser, the
// dispatcher and the presets: the whole set as one comma-separated text
// ("GraphicEqGains"), and a single band packed with its gain into one integer
// ("IntCodedGraphicEqBandGain").
namespace GraphicEqWire
{
    struct BandGain
    {
        int band = 0;
        double gain = 0.0;
    };

    // Band i with gain g (whole dB) as one integer: the sign is the gain's sign,
    // the hundreds are the band and the last two digits the gain's magnitude.
    int encodeBandGain (int band, int gain);
    BandGain decodeBandGain (int code);

    // One gain as the gains text writes it: general notation, at most six
    // significant digits, no trailing zeros ("-3", "0", "2.5").
    juce::String formatGain (double gain);

    // The numbers of a gains text in order; an unreadable part counts as 0 and
    // an empty part after the last comma is no number.
    std::vector<float> parseGains (const juce::String& gainsText);
} // namespace GraphicEqWire
