/*
 * Paints a two-thumb slider in two passes that share one track line from getTrackY. The background
 * pass fills the track outside the two thumb positions, and the thumb pass lays the span and the
 * white half discs over it. The single slider position is ignored in both.
 */
#include "look/CustomDualSliderLaF.h"

void CustomDualSliderLaF::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                      float, float minSliderPos, float maxSliderPos,
                                                      juce::Slider::SliderStyle, juce::Slider&)
{
    const auto trackY = (float) getTrackY (y, height);
    const auto track = (float) trackHeight;

    g.setColour (colours.pink.withAlpha ((juce::uint8) 0x66));

    // Near the left end the width would turn negative, as 5 - 12 + 2 = -5 for a thumb at 5, so it
    // is held at zero.
    const auto leftWidth = juce::jmax (0.0f, minSliderPos - thumbHeight + 2.0f);
    g.fillRoundedRectangle ((float) x, trackY, leftWidth, track, 3.0f);

    const auto rightX = maxSliderPos + thumbHeight / 2.0f - 2.0f;
    const auto rightWidth = juce::jmax (0.0f, (float) width - (maxSliderPos - thumbHeight / 2.0f - 2.0f));
    g.fillRoundedRectangle (rightX, trackY, rightWidth, track, 3.0f);
}

void CustomDualSliderLaF::drawLinearSliderThumb (juce::Graphics& g, int, int y, int, int height,
                                                 float, float minSliderPos, float maxSliderPos,
                                                 juce::Slider::SliderStyle, juce::Slider&)
{
    const auto trackY = (float) getTrackY (y, height);

    g.setColour (colours.green.withAlpha ((juce::uint8) 0x99));
    // The span reaches 2 pixels past each position, under the discs: 40 to 100 is filled from 38
    // to 102.
    g.fillRoundedRectangle (minSliderPos - 2.0f, trackY, maxSliderPos - minSliderPos + 4.0f, (float) trackHeight, 3.0f);

    // This is the middle of the track only while thumbHeight is twice trackHeight: 6 - 3 = 3 below
    // the track's top.
    const auto centreY = trackY - (float) trackHeight / 2.0f + thumbHeight / 2.0f;
    const auto radiusX = thumbWidth / 2.0f;
    const auto radiusY = thumbHeight / 2.0f;

    auto halfDisc = [&] (float centreX, float fromRadians, float toRadians)
    {
        juce::Path p;
        // Angles run clockwise from the top, so two pi down to pi traces the left half and zero to
        // pi the right half. Closing the path gives the flat side.
        p.addCentredArc (centreX, centreY, radiusX, radiusY, 0.0f, fromRadians, toRadians, true);
        p.closeSubPath();
        return p;
    };

    g.setColour (juce::Colours::white);
    g.fillPath (halfDisc (minSliderPos - thumbHeight / 2.0f + thumbWidth / 2.0f,
                          juce::MathConstants<float>::twoPi, juce::MathConstants<float>::pi));
    g.fillPath (halfDisc (maxSliderPos - thumbHeight / 2.0f + thumbWidth / 2.0f,
                          0.0f, juce::MathConstants<float>::pi));
}
