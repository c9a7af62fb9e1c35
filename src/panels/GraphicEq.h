#pragma once

#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The 23-band graphic equaliser of the live features panel. It only draws,
// lays out and resets its bands; the live features panel writes the band
// values into the device state tree and the main component applies them back.
// Two wire forms carry the gains: the whole set as one comma-separated text,
// and a single band packed with its gain into one integer.
class GraphicEq : public juce::Component,
                  public juce::Slider::Listener,
                  public juce::Button::Listener
{
public:
    // One band: its own copy of the palette and its vertical gain slider.
    class EqualizerStageBand
    {
    public:
        EqualizerStageBand();

        GuiColours colours;
        juce::Slider slider;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualizerStageBand)
    };

    struct BandGain
    {
        int band = 0;
        double gain = 0.0;
    };

    GraphicEq();
    ~GraphicEq() override;

    // Lays the bands out as well: slider bounds follow every paint.
    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    juce::String getGainsAsString() const;
    void setGainsFromString (const juce::String& gainsText);

    // Band i with gain g (whole dB) as one integer: the sign is the gain's sign,
    // the hundreds are the band and the last two digits the gain's magnitude.
    static int encodeBandGain (int band, int gain);
    static BandGain decodeBandGain (int code);

    // One gain as the gains text writes it: general notation, at most six
    // significant digits, no trailing zeros ("-3", "0", "2.5").
    static juce::String formatGain (double gain);

    // The numbers of a gains text in order; an unreadable part counts as 0 and
    // an empty part after the last comma is no number.
    static std::vector<float> parseGains (const juce::String& gainsText);

    static constexpr int axisWidth = 60;
    static constexpr int textRowHeight = 18;

    GuiColours colours;
    juce::TextButton resetAllButton;
    juce::OwnedArray<EqualizerStageBand> bands;
    int numBands = 23;
    juce::StringArray bandNames;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEq)
};
