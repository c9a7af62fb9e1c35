// Readable on a dark stage: the secondary labels' grey has a contrast of at
// least 4.5:1 on the background, and the smallest texts are at least 11 px,
// on one line where their place has room.

#include "../app/MainComponentFixture.h"
#include "look/CompactTextLaF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
    // The contrast ratio of two colours as WCAG 2 defines it, from their relative luminance.
    double luminance (juce::Colour c)
    {
        auto channel = [] (juce::uint8 value)
        {
            const auto s = value / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    double contrast (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
} // namespace

TEST (ReadableText, TheSecondaryGreyHasAtLeastFourAndAHalfToOneOnTheBackgrounds)
{
    const GuiColours colours;

    for (const auto background : { juce::Colour (0xff1b1b1b), colours.background })
    {
        SCOPED_TRACE (background.toDisplayString (false).toStdString());
        EXPECT_LT (contrast (juce::Colours::dimgrey, background), 4.5); // what it was: 3.1:1
        EXPECT_GE (contrast (colours.secondaryText, background), 4.5);
        std::printf ("secondary grey %s on %s: %.2f:1 (dimgrey %.2f:1)\n", colours.secondaryText.toDisplayString (false).toRawUTF8(),
                     background.toDisplayString (false).toRawUTF8(), contrast (colours.secondaryText, background),
                     contrast (juce::Colours::dimgrey, background));
    }

    // Every other colour of the palette stays.
    EXPECT_EQ (colours.background.getARGB(), 0xff1c1c1cu);
    EXPECT_EQ (colours.pink.getARGB(), 0xffea33ebu);
    EXPECT_EQ (colours.green.getARGB(), 0xff7dfb4cu);
    EXPECT_EQ (colours.lawnGreen.getARGB(), 0xff7cfc00u);
    EXPECT_EQ (colours.red.getARGB(), 0xffff0000u);
}

TEST (ReadableText, EverySecondaryLabelUsesTheBrighterGrey)
{
    MainComponentFixture f;
    auto& main = f.create();
    const auto grey = main.colours.secondaryText;

    const std::pair<const char*, juce::Label*> labels[] = {
        { "version", &main.footer.versionLabel },
        { "mic level", &main.footer.micLevelLabel },
        { "line level", &main.footer.lineLevelLabel },
        { "device port", &main.connectionPanel.quorvelPortLabel },
        { "device port caption", &main.connectionPanel.quorvelPortCaption },
        { "computer port", &main.connectionPanel.computerPortLabel },
        { "computer port caption", &main.connectionPanel.computerPortCaption },
        { "48V advice", &main.staticFeaturesPanel.phantomPowerAdviceLabel },
        { "adaptive gain caption", &main.liveFeaturesPanel.adaptiveGainLabel },
    };

    for (const auto& [what, label] : labels)
        EXPECT_EQ (label->findColour (juce::Label::textColourId), grey) << what;

    // The slide switch's idle track is a drawing, not a text: it keeps its colour.
    main.footer.setSize (1040, 27);
    const auto image = main.footer.levelModeToggle.createComponentSnapshot (main.footer.levelModeToggle.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (30, 13).getARGB(), juce::Colours::dimgrey.getARGB());
}

TEST (ReadableText, SmallPlacesKeepTheirTextsAtElevenPixelsOrMore)
{
    struct Case
    {
        const char* text;
        int width, height;
        float usualHeight;
        int lines; // 1 where the room allows
    };

    // The alert's buttons are 110 x 30; the tick box's room beside "Connect" is about 105 x 32.
    const Case cases[] = {
        { "Ok", 110 - 8, 26, 16.0f, 1 },
        { "Cancel", 110 - 8, 26, 16.0f, 1 },
        { "Ok, do not show again", 110 - 8, 26, 16.0f, 2 },
        { "Apply, do not show this again", 110 - 8, 26, 16.0f, 2 },
        { "Understood, do not show this again", 110 - 8, 26, 16.0f, 2 },
        { "Switch to LINE-level mode", 110 - 8, 26, 16.0f, 2 },
        { "Reconnect automatically", 105 - 22, 32, 15.0f, 2 },
        { "Reconnect automatically", 300, 32, 15.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " in " + juce::String (c.width));
        const auto layout = CompactTextLaF::layOut (c.text, (float) c.width, (float) c.height, c.usualHeight);

        EXPECT_GE (layout.fontHeight, 11.0f);
        EXPECT_EQ (layout.lines.size(), c.lines);
        EXPECT_EQ (layout.lines.joinIntoString (" "), c.text);
        EXPECT_LE (layout.fontHeight * (float) layout.lines.size(), (float) c.height);
        EXPECT_GE (layout.horizontalScale, 0.85f);

        if (c.lines == 1 && c.width >= 300)
        {
            EXPECT_EQ (layout.fontHeight, c.usualHeight); // room enough: the look's usual size
        }
    }
}

TEST (ReadableText, TheAlertsButtonsAndTheTickBoxUseTheCompactLook)
{
    MainComponentFixture f;
    auto& main = f.create();
    main.setSize (1100, 660);

    auto& box = main.connectionPanel.autoReconnectToggle;
    EXPECT_NE (dynamic_cast<CompactTextLaF*> (&box.getLookAndFeel()), nullptr);

    for (auto* button : { &main.networkSecurityAlert->okButton, &main.networkSecurityAlert->okDontShowAgainButton,
                          &main.networkSecurityAlert->cancelButton })
        EXPECT_NE (dynamic_cast<CompactTextLaF*> (&button->getLookAndFeel()), nullptr);

    // Drawn: the text of "Ok, do not show again" fills two lines of at least 11 px, not a strip of 8.
    auto& button = main.networkSecurityAlert->okDontShowAgainButton;
    ASSERT_EQ (button.getBounds(), juce::Rectangle<int> (290, 162, 110, 30));
    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    int firstRow = -1, lastRow = -1;

    for (int y = 2; y < image.getHeight() - 2; ++y) // inside the button's outline
        for (int x = 6; x < image.getWidth() - 6; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
                break;
            }

    ASSERT_GE (firstRow, 0);
    EXPECT_GE (lastRow - firstRow + 1, 18) << "text rows " << firstRow << " to " << lastRow;
}

