#pragma once

#include "look/GuiColours.h"
#include "link/GraphicEqWire.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The 23-band graphic equaliser of the live features panel. It only draws,
// lays out and resets its bands; the live features panel writes the band
// values into the device state tree and the main component applies them back.
// The gains travel in the wire forms of GraphicEqWire.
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

    using BandGain = GraphicEqWire::BandGain;

    GraphicEq();
    ~GraphicEq() override;

    // Lays the bands out as well: slider bounds follow every paint.
    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    juce::String getGainsAsString() const;
    void setGainsFromString (const juce::String& gainsText);

    // The wire codec under the names the equaliser has always offered.
    static int encodeBandGain (int band, int gain) { return GraphicEqWire::encodeBandGain (band, gain); }
    static BandGain decodeBandGain (int code) { return GraphicEqWire::decodeBandGain (code); }
    static juce::String formatGain (double gain) { return GraphicEqWire::formatGain (gain); }
    static std::vector<float> parseGains (const juce::String& gainsText) { return GraphicEqWire::parseGains (gainsText); }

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
