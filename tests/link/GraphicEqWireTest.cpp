/*
 * Checks how a band and its gain share one integer: a hundred per band plus the size of the gain,
 * with the gain's sign on the whole. Band 5 with -3 gives -(500 + 3) = -503. The text form of a
 * gain is checked as well.
 */
#include "link/GraphicEqWire.h"

#include <gtest/gtest.h>

TEST (GraphicEqWire, PackedBandGainBothWays)
{
    struct Case
    {
        int band;
        int gain;
        int code;
    };

    const Case cases[] = {
        { 0, -3, -3 },
        { 5, -3, -503 },
        { 5, 3, 503 },
        { 12, 4, 1204 },
        { 7, 0, 700 },
        { 0, 0, 0 },
        { 22, -9, -2209 },
        { 22, 6, 2206 },
        { 1, -9, -109 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.band) + " / " + juce::String (c.gain));
        EXPECT_EQ (GraphicEqWire::encodeBandGain (c.band, c.gain), c.code);

        const auto decoded = GraphicEqWire::decodeBandGain (c.code);
        EXPECT_EQ (decoded.band, c.band);
        EXPECT_EQ (decoded.gain, (double) c.gain);
    }

    // Codes no band gain produces: the sign decides how the band is read.
    const auto minus99 = GraphicEqWire::decodeBandGain (-99);
    EXPECT_EQ (minus99.band, 0);
    EXPECT_EQ (minus99.gain, -99.0);

    // The hundreds give band 1 and nothing is left for the gain, so the sign has no effect.
    const auto minus100 = GraphicEqWire::decodeBandGain (-100);
    EXPECT_EQ (minus100.band, 1);
    EXPECT_EQ (minus100.gain, 0.0);

    EXPECT_EQ (GraphicEqWire::decodeBandGain (2300).band, 23);
}

TEST (GraphicEqWire, GainNumbersAreShortAndLocaleFree)
{
    struct Case
    {
        double gain;
        const char* text;
    };

    // A negative zero loses its sign, and six significant digits hide the float error in 0.1f.
    const Case numbers[] = {
        { -3.0, "-3" }, { 0.0, "0" }, { -0.0, "0" }, { 2.5, "2.5" }, { (double) 0.1f, "0.1" }, { 1234567.0, "1.23457e+06" },
    };

    for (const auto& c : numbers)
        EXPECT_EQ (GraphicEqWire::formatGain (c.gain), c.text) << c.gain;
}
