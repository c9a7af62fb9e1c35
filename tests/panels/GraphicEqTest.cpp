/*
 * Checks the text form of the 23 band gains in both directions and the layout that painting gives
 * the sliders. Slider values are set without notifications, so the text has to be built from the
 * sliders' current values when it is asked for. Parsing starts from a known value in every band,
 * which shows the bands a text leaves alone. For the layout a snapshot comes before the bounds are
 * read, because it is the paint that moves the sliders.
 */
#include "TestHelpers.h"
#include "panels/GraphicEq.h"
#include "link/StateIdentifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    std::vector<double> bandValues (const GraphicEq& eq)
    {
        std::vector<double> values;

        for (auto* band : eq.bands)
            values.push_back (band->slider.getValue());

        return values;
    }

    void setAllBands (GraphicEq& eq, double value)
    {
        for (auto* band : eq.bands)
            band->slider.setValue (value, juce::dontSendNotification);
    }
} // namespace

TEST (GraphicEq, GainsTextFollowsTheSliders)
{
    GraphicEq eq;
    // Fatal, because the tests index bands up to 22.
    ASSERT_EQ (eq.bands.size(), 23);
    EXPECT_EQ (eq.getGainsAsString(), DefaultStates::DEFAULT_GRAPHIC_EQ_GAINS);

    eq.bands[0]->slider.setValue (-3.0, juce::dontSendNotification);
    eq.bands[5]->slider.setValue (6.0, juce::dontSendNotification);
    eq.bands[22]->slider.setValue (-9.0, juce::dontSendNotification);
    // Whole numbers appear without decimals, and each band keeps its place in the list: the 6
    // follows five commas.
    EXPECT_EQ (eq.getGainsAsString(), "-3,0,0,0,0,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-9");
}

TEST (GraphicEq, SetGainsFromTextSetsOnlyTheBandsItNames)
{
    juce::StringArray thirty;

    // Runs through -9 to 6 and starts again at i = 16, so the last band used, i = 22, gets 22 % 16
    // - 9 = -3. The remaining seven numbers have no band and are ignored.
    for (int i = 0; i < 30; ++i)
        thirty.add (juce::String (i % 16 - 9));

    struct Case
    {
        const char* name;
        juce::String text;
        std::vector<double> firstBands; // the rest keep their value of 1
    };

    // An unreadable or empty part between commas sets its band to 0, whereas nothing after a
    // trailing comma leaves the next band alone. Values beyond the range stop at -9 or 6,
    // infinities included, and nan becomes 0.
    const Case cases[] = {
        { "five numbers", "-1,-2,-3,-4,-5", { -1, -2, -3, -4, -5 } },
        { "thirty numbers", thirty.joinIntoString (","), { -9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, -9, -8, -7, -6, -5, -4, -3 } },
        { "no comma", "-4", { -4 } },
        { "empty", "", {} },
        { "trailing comma", "2,3,", { 2, 3 } },
        { "unreadable parts", "abc,,3,x5", { 0, 0, 3, 0 } },
        { "spaces", " 2, -3", { 2, -3 } },
        { "out of range", "-20,20,inf,-inf,nan", { -9, 6, 6, -9, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        GraphicEq eq;
        // 1 differs from the 0 that an unreadable part gives, so an untouched band cannot be
        // mistaken for a reset one.
        setAllBands (eq, 1.0);
        eq.setGainsFromString (c.text);

        auto expected = std::vector<double> (23, 1.0);
        std::copy (c.firstBands.begin(), c.firstBands.end(), expected.begin());
        const auto actual = bandValues (eq);

        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_FALSE (std::isnan (actual[i])) << "band " << i;
            EXPECT_EQ (actual[i], expected[i]) << "band " << i;
        }

    }
}

TEST (GraphicEq, PaintPlacesBandsInColumnsRightOfTheAxis)
{
    struct Band
    {
        int index;
        juce::Rectangle<int> sliderBounds;
    };

    struct Case
    {
        int width, height;
        juce::Rectangle<int> resetBounds;
        std::vector<Band> bands;
    };

    // 750 wide: columns of exactly 30 px; 1040 wide (inside the live panel): 980 / 23 px.
    const Case cases[] = {
        { 750, 100, { 0, 14, 55, 72 }, { { 0, { 67, 18, 15, 64 } }, { 1, { 97, 18, 15, 64 } }, { 22, { 727, 18, 15, 64 } } } },
        { 1040, 130, { 0, 29, 55, 72 }, { { 0, { 70, 18, 21, 94 } }, { 11, { 539, 18, 21, 94 } }, { 22, { 1008, 18, 21, 94 } } } },
    };

    // One instance serves both sizes, so the second case also proves that existing bands are moved
    // and not only placed once.
    GraphicEq eq;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);

        // The bands follow a size change only with the next paint.
        eq.setSize (c.width, c.height);
        const auto image = eq.createComponentSnapshot (eq.getLocalBounds());

        EXPECT_EQ (eq.resetAllButton.getBounds(), c.resetBounds);

        // The axis takes 60 pixels, and a slider is half a column wide, a quarter of a column in.
        // At width 1040 band 11 starts at 60 + 11 * 42.6 + 10.65, cut to 539. The height is the
        // component's less 36: 100 gives 64, 130 gives 94.
        for (const auto& band : c.bands)
            EXPECT_EQ (eq.bands[band.index]->slider.getBounds(), band.sliderBounds) << "band " << band.index;

        // Only at this width do the column edges fall on whole pixels, 60 + 30 = 90, so only here
        // can the outline's colour be read from one pixel.
        if (c.width == 750)
        {
            // Faint grey outline between columns 0 and 1 (x = 90); nothing between it and the sliders.
            const auto outline = image.getPixelAt (90, 50);
            EXPECT_NEAR (outline.getAlpha(), 0x4c, 3);
            EXPECT_NEAR (outline.getRed(), 0x80, 3);
            // The first slider ends at 67 + 15 = 82, so x = 85 lies between it and the outline.
            EXPECT_EQ (image.getPixelAt (85, 50).getAlpha(), 0);
        }
    }
}
