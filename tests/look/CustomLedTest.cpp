/*
 * Renders the LED off screen and judges it by single pixels, so each expected position follows
 * from the geometry of a 12 pixel circle centred at (10, 10). State is set straight on the public
 * fields and shows in the next snapshot, with no window or message loop involved. The blink test
 * is the exception, as it has to pump messages for the timer to run. The last test leaves drawing
 * aside and asks a newly created accessibility handler what a screen reader would hear.
 */
#include "TestHelpers.h"
#include "look/CustomLed.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image snapshot (CustomLed& led)
    {
        return led.createComponentSnapshot (led.getLocalBounds());
    }

    juce::Colour pixel (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y);
    }
} // namespace

TEST (CustomLed, DefaultsAndSize)
{
    CustomLed led;
    EXPECT_EQ (led.getWidth(), 20);
    EXPECT_EQ (led.getHeight(), 20);
    EXPECT_FALSE (led.isLit);
    EXPECT_FALSE (led.showRing);
    EXPECT_EQ (led.blinkPeriodMs, 500);
    EXPECT_EQ (led.ledColour.getARGB(), 0xff7cfc00u);
    EXPECT_EQ (led.ringColour.getARGB(), 0xffea33ebu);
    EXPECT_TRUE (led.ledText.isEmpty());
}

TEST (CustomLed, DarkLedIsATranslucentCircleWithoutGlow)
{
    CustomLed led;
    led.setSize (40, 20);
    const auto image = snapshot (led);

    // Circle of diameter 12 centred at (10, 10).
    const auto centre = pixel (image, 10, 10);
    // The exact alpha is compared, but red and green get a tolerance: pixels are stored
    // premultiplied, and at alpha 76 of 255 one stored step is worth about 3 in the colour read
    // back.
    EXPECT_EQ (centre.getAlpha(), 0x4c);
    EXPECT_NEAR (centre.getRed(), 0x7c, 2);
    EXPECT_NEAR (centre.getGreen(), 0xfc, 2);
    EXPECT_EQ (centre.getBlue(), 0);

    EXPECT_GT (pixel (image, 5, 10).getAlpha(), 0);       // just inside the left edge
    EXPECT_EQ (pixel (image, 3, 10).getAlpha(), 0);       // outside: no glow
    EXPECT_EQ (pixel (image, 18, 10).getAlpha(), 0);
    EXPECT_EQ (pixel (image, 10, 2).getAlpha(), 0);
}

TEST (CustomLed, LitLedIsOpaqueWithAFadingGlow)
{
    CustomLed led;
    led.isLit = true;
    // At the default 20 x 20 size x = 19 is the last column, so the outermost glow ring still
    // falls inside the image.
    const auto image = snapshot (led);

    EXPECT_EQ (pixel (image, 10, 10).getARGB(), 0xff7cfc00u);

    // Glow rings of radius 7, 8 and 9 right of the centre, fading outwards,
    // in the LED colour made brighter (0x7c -> 0xa1).
    const auto r7 = pixel (image, 17, 10), r8 = pixel (image, 18, 10), r9 = pixel (image, 19, 10);
    EXPECT_GT (r7.getAlpha(), r8.getAlpha());
    EXPECT_GT (r8.getAlpha(), r9.getAlpha());
    EXPECT_GT (r9.getAlpha(), 0);
    // 0x7c is 124; dividing its distance from 255 by 1.4 gives 255 - 131 / 1.4 = 161, which is
    // 0xa1. Green at 0xfc is so near the top that it hardly moves.
    EXPECT_NEAR (r7.getRed(), 0xa1, 3);
    EXPECT_NEAR (r7.getGreen(), 0xfc, 3);
}

TEST (CustomLed, RingIsDrawnOnlyWhenShown)
{
    CustomLed led;
    EXPECT_EQ (pixel (snapshot (led), 3, 10).getAlpha(), 0);
    EXPECT_EQ (pixel (snapshot (led), 16, 10).getAlpha(), 0);

    led.showRing = true;
    // A stroke 3 wide on radius 6 covers 4.5 to 7.5 from the centre, so x from 2.5 to 5.5 and from
    // 14.5 to 17.5. Pixels 3 and 16 lie wholly inside it and show the pure ring colour.
    const auto image = snapshot (led);
    // The ring strokes the circle (radius 6) with width 3 in pink.
    EXPECT_EQ (pixel (image, 3, 10).getARGB(), 0xffea33ebu);
    EXPECT_EQ (pixel (image, 16, 10).getARGB(), 0xffea33ebu);
    EXPECT_EQ (pixel (image, 10, 10).getAlpha(), 0x4c);
}

TEST (CustomLed, TextIsDrawnRightOfTheSquare)
{
    CustomLed led;
    led.setSize (60, 20);
    led.setLedText ("Sig");
    const auto image = snapshot (led);

    // White needs high red and high blue, which leaves out the LED's own green with its blue of 0.
    // The split at x = 20 is the edge of the square the LED occupies.
    int whiteLeft = 0, whiteRight = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            if (auto c = pixel (image, x, y); c.getAlpha() > 0x80 && c.getRed() > 0xe0 && c.getBlue() > 0xe0)
                (x < 20 ? whiteLeft : whiteRight)++;

    EXPECT_EQ (whiteLeft, 0);
    EXPECT_GT (whiteRight, 5);
}

TEST (CustomLed, TimerBlinks)
{
    CustomLed led;
    led.startTimer (led.blinkPeriodMs);
    // Timer callbacks arrive through the message loop, so the wait has to pump it. 2000 ms leaves
    // room for four periods of 500 ms.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return led.isLit; }, 2000));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! led.isLit; }, 2000));
    led.stopTimer();
}

TEST (CustomLed, ScreenReadersHearTheStateAndTheCaption)
{
    struct Case
    {
        const char* what;
        bool lit, ring, blinking;
        const char* heard;
    };

    // The ring outranks the lit state, and a running timer counts as "on" even in the dark half of
    // a blink.
    const Case cases[] = {
        { "dark", false, false, false, "off" },
        { "lit", true, false, false, "on" },
        { "blinking, dark at the moment", false, false, true, "on" },
        { "a staged value, lit", true, true, false, "staged" },
        { "a staged value, dark", false, true, false, "staged" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CustomLed led;
        led.isLit = c.lit;
        led.showRing = c.ring;

        // The period is far longer than the case takes, so the timer is running but never fires
        // and isLit keeps the value set above.
        if (c.blinking)
            led.startTimer (60000);

        const auto handler = led.createAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), c.heard);
        EXPECT_TRUE (handler->getValueInterface()->isReadOnly());
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::image);
    }

    // The title falls back to the caption drawn beside the LED.
    CustomLed led;
    led.setLedText ("Sig");
    EXPECT_EQ (led.createAccessibilityHandler()->getTitle(), "Sig");
    led.setTitle ("Signal present");
    EXPECT_EQ (led.createAccessibilityHandler()->getTitle(), "Signal present");
}
