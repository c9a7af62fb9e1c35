/*
 * Holds the colours and sizes from which both paint passes of the range slider work out their
 * shapes. The fields are public and read at every paint, so a change shows at the slider's next
 * repaint.
 */
#pragma once

#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Two-thumb range slider: pink track outside the range, green span inside it,
// and half-disc thumbs that bracket the span.
class CustomDualSliderLaF : public juce::LookAndFeel_V2
{
public:
    CustomDualSliderLaF() = default;

    void drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                     juce::Slider::SliderStyle style, juce::Slider& slider) override;

    void drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                juce::Slider::SliderStyle style, juce::Slider& slider) override;

    GuiColours colours;
    int trackHeight = 6;
    float thumbWidth = 12.0f;
    float thumbHeight = 12.0f;

private:
    // Top of the track, centred in the slider's height: y 0 and height 20 give 7. Both passes must
    // use it, or the span would leave the track.
    int getTrackY (int y, int height) const noexcept { return y + height / 2 - trackHeight / 2; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomDualSliderLaF)
};
