/*
 * Draws controls through three look-and-feel classes into images and compares pixels with the
 * expected geometry. The two toggle looks are attached to a real button, captured in a snapshot
 * and detached again. The slider look is called directly with chosen thumb positions, so no slider
 * layout influences the result. Opaque parts are compared exactly, translucent ones within a small
 * tolerance, and an alpha of 0 means that nothing was drawn there.
 */
#include "TestHelpers.h"
#include "look/CustomDualSliderLaF.h"
#include "look/CustomToggleButtonLaF.h"
#include "look/ToggleButtonSliderLaf.h"

#include <gtest/gtest.h>

namespace
{
    constexpr juce::uint32 pink = 0xffea33eb, dimgrey = 0xff696969, white = 0xffffffff;

    juce::Image drawSwitch (bool toggleOn, bool lineLevelActive, int width = 40, int height = 20)
    {
        ToggleButtonSliderLaf laf;
        // The line-level flag belongs to the look, not to the button, so a new look is built for
        // each drawing and no state carries over.
        laf.lineLevelModeActive = lineLevelActive;
        juce::ToggleButton button;
        button.setSize (width, height);
        button.setToggleState (toggleOn, juce::dontSendNotification);
        button.setLookAndFeel (&laf);
        auto image = button.createComponentSnapshot (button.getLocalBounds());
        // A component does not own its look, so the button lets go of it before both leave scope.
        button.setLookAndFeel (nullptr);
        return image;
    }
} // namespace

TEST (CustomToggleButtonLaF, LedIsLitWhileTheToggleIsOffAndDimWhileOn)
{
    CustomToggleButtonLaF laf;
    juce::ToggleButton toggle ("DeEsser");
    toggle.setSize (120, 23);
    toggle.setLookAndFeel (&laf);

    // The LED sits in its own 20 x 20 square at the top-left, centred at (10, 10).
    auto image = toggle.createComponentSnapshot (toggle.getLocalBounds());
    EXPECT_EQ (TestHelpers::argbAt (image, 10, 10), 0xff7cfc00u);

    // The snapshot paints the current state synchronously, so the new toggle state needs no
    // repaint message before the next image.
    toggle.setToggleState (true, juce::dontSendNotification);
    image = toggle.createComponentSnapshot (toggle.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0x4c);
    EXPECT_EQ (image.getPixelAt (18, 10).getAlpha(), 0); // no glow when dim

    toggle.setLookAndFeel (nullptr);
}

TEST (ToggleButtonSliderLaf, TrackAndKnobGeometry)
{
    // The track colour follows the toggle alone, while the knob is at 27 just when toggleOn and
    // lineLevel differ: on with line level puts it back at 3.
    struct Case
    {
        bool toggleOn, lineLevel;
        juce::uint32 trackColour;
        int knobX;
    };

    // Track (0, 3, 40, 16), radius 8; knob diameter 10, top 6, at x = 3 or 27.
    const Case cases[] = {
        { false, false, dimgrey, 3 },
        { true, false, pink, 27 },
        { false, true, dimgrey, 27 },
        { true, true, pink, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.toggleOn ? "on" : "off") + (c.lineLevel ? " line" : " mic"));
        const auto image = drawSwitch (c.toggleOn, c.lineLevel);
        // Testing the place where the knob is not catches a knob drawn on the wrong side or on
        // both.
        const auto otherKnobX = c.knobX == 3 ? 27 : 3;

        // Half the diameter of 10 added to the left edge and to the top of 6 gives the knob's
        // centre: (8, 11) or (32, 11).
        EXPECT_EQ (TestHelpers::argbAt (image, c.knobX + 5, 11), white);
        EXPECT_EQ (TestHelpers::argbAt (image, otherKnobX + 5, 11), c.trackColour);
        // The track covers rows 3 to 18, so rows 4 and 17 are just inside it, and x = 20 is clear
        // of both knob positions.
        EXPECT_EQ (TestHelpers::argbAt (image, 20, 4), c.trackColour);
        EXPECT_EQ (TestHelpers::argbAt (image, 20, 17), c.trackColour);
        EXPECT_EQ (image.getPixelAt (20, 1).getAlpha(), 0);  // above the track
        EXPECT_EQ (image.getPixelAt (20, 19).getAlpha(), 0); // below it
        EXPECT_EQ (image.getPixelAt (0, 3).getAlpha(), 0);   // rounded corner
    }
}

TEST (ToggleButtonSliderLaf, TooFlatForAKnob)
{
    // Height 8: track 5 high, so no knob.
    const auto image = drawSwitch (false, false, 40, 8);
    // The idle track is grey, so a white pixel anywhere would have to come from a knob.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 8; ++y)
            EXPECT_NE (TestHelpers::argbAt (image, x, y), white);
}

TEST (CustomDualSliderLaF, TrackSpanAndThumbs)
{
    CustomDualSliderLaF laf;
    juce::Slider slider (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);

    // The image starts out cleared to transparent, which is what lets the checks below read alpha
    // 0 as untouched.
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        // The block ends the Graphics object, and with it the drawing, before any pixel is read.
        juce::Graphics g (image);
        // The three positions are the slider's value 85, its minimum 50 and its maximum 120. The
        // background goes first so that the thumbs lie on top of the green span.
        laf.drawLinearSliderBackground (g, 0, 0, 200, 20, 85.0f, 50.0f, 120.0f, juce::Slider::TwoValueHorizontal, slider);
        laf.drawLinearSliderThumb (g, 0, 0, 200, 20, 85.0f, 50.0f, 120.0f, juce::Slider::TwoValueHorizontal, slider);
    }

    const auto pinkTrack = juce::Colour (pink).withAlpha ((juce::uint8) 0x66);
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getAlpha() - b.getAlpha()) <= 2 && std::abs (a.getRed() - b.getRed()) <= 3
               && std::abs (a.getGreen() - b.getGreen()) <= 3 && std::abs (a.getBlue() - b.getBlue()) <= 3;
    };

    // Track rows 7..12; the pink parts end at 40 and start at 124.
    EXPECT_TRUE (near (image.getPixelAt (20, 10), pinkTrack));
    EXPECT_TRUE (near (image.getPixelAt (38, 10), pinkTrack));
    // The gap is narrow: pink ends at 40 and the minimum thumb reaches from 44 to 50, so x = 42 is
    // one of the few columns left empty.
    EXPECT_EQ (image.getPixelAt (42, 10).getAlpha(), 0);
    EXPECT_TRUE (near (image.getPixelAt (160, 10), pinkTrack));
    EXPECT_EQ (image.getPixelAt (20, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 15).getAlpha(), 0);

    // Green span from 48 to 122, partly under the thumbs.
    EXPECT_TRUE (near (image.getPixelAt (85, 10), juce::Colour (0xff7dfb4c).withAlpha ((juce::uint8) 0x99)));

    // Half-disc thumbs of radius 6: the minimum faces left of 50, the maximum right of 120.
    EXPECT_EQ (TestHelpers::argbAt (image, 46, 10), white);
    // Row 6 is above the track, so white here shows the height of the thumb and not just its
    // middle.
    EXPECT_EQ (TestHelpers::argbAt (image, 46, 6), white);
    EXPECT_EQ (TestHelpers::argbAt (image, 124, 10), white);
    // A full disc of radius 6 would also cover 53 and 117, so these two pixels prove that the
    // inner halves are missing.
    EXPECT_NE (TestHelpers::argbAt (image, 53, 10), white);
    EXPECT_NE (TestHelpers::argbAt (image, 117, 10), white);
}
