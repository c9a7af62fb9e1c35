/*
 * Shows one vertical slider per frequency band, with the band's name above it and its gain in
 * figures below. The sliders hold the gains; there is no second copy in this class. paint places
 * the sliders and draws the figures from their current values, so a moved slider only has to ask
 * for a repaint. getGainsAsString and setGainsFromString turn the whole set into comma-separated
 * text and back, in band order.
 */
#include "panels/GraphicEq.h"

#include "link/EqualiserBands.h"

GraphicEq::EqualizerStageBand::EqualizerStageBand()
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (-9.0, 6.0, 1.0);
    slider.setValue (0.0, juce::sendNotificationAsync);
    slider.setColour (juce::Slider::trackColourId, colours.green);
    slider.setColour (juce::Slider::backgroundColourId, colours.pink.withAlpha ((juce::uint8) 0x99));
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
}

//==============================================================================
GraphicEq::GraphicEq()
{
    bandNames = EqualiserBands::bandFrequencies();
    // Names and sliders are paired by index here and in paint, so the list of frequencies must
    // have exactly one entry per band.
    jassert (bandNames.size() == numBands);

    for (int i = 0; i < numBands; ++i)
    {
        auto* band = bands.add (new EqualizerStageBand());
        addAndMakeVisible (band->slider);
        band->slider.addListener (this);
        band->slider.setTitle ("Band " + bandNames[i] + " Hz gain");
        band->slider.setDoubleClickReturnValue (true, 0.0);
    }

    addAndMakeVisible (resetAllButton);
    resetAllButton.setButtonText ("Reset All");
    resetAllButton.setColour (juce::TextButton::buttonColourId, colours.background);
    resetAllButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    resetAllButton.addListener (this);
}

GraphicEq::~GraphicEq()
{
    resetAllButton.removeListener (this);

    for (auto* band : bands)
        band->slider.removeListener (this);
}

void GraphicEq::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.setColour (juce::Colours::white);
    g.drawText ("Band [Hz]", juce::Rectangle<int> (0, 0, axisWidth, textRowHeight), juce::Justification::left, true);

    resetAllButton.setBounds (0, height / 2 - 36, 55, 72);

    g.drawText ("Gain [dB]", juce::Rectangle<int> (0, height - textRowHeight, axisWidth, textRowHeight),
                juce::Justification::left, true);

    // The columns share the width right of the axis area.
    const auto n = (float) numBands;
    // Same as (width - axisWidth) / n. At a width of 980, 920 pixels are shared by 23 bands, about
    // 40 each; band 2 then starts near 140, and its slider takes the middle half, from about 150
    // to 170.
    const auto columnWidth = (float) width / n - (float) axisWidth / n;
    const auto h = (float) height;
    const auto rowHeight = (float) textRowHeight;

    for (int i = 0; i < numBands; ++i)
    {
        auto& slider = bands.getUnchecked (i)->slider;
        const auto x0 = (float) axisWidth + (float) i * columnWidth;

        slider.setBounds ((int) (x0 + columnWidth / 4.0f), textRowHeight, (int) (columnWidth / 2.0f), height - 2 * textRowHeight);

        g.setColour (juce::Colours::grey.withAlpha (0.3f));
        g.drawRect (juce::Rectangle<float> (x0, 0.0f, columnWidth, h), 1.0f);

        g.setColour (juce::Colours::white);
        g.drawText (juce::String (slider.getValue()), juce::Rectangle<float> (x0, h - rowHeight, columnWidth, rowHeight),
                    juce::Justification::centred, true);
        g.drawText (bandNames[i], juce::Rectangle<float> (x0, 0.0f, columnWidth, rowHeight),
                    juce::Justification::centred, true);
    }
}

void GraphicEq::resized()
{
    // Layout happens in paint, so a size change takes effect with the next repaint.
}

void GraphicEq::sliderValueChanged (juce::Slider*)
{
    // The gain figure is text drawn by paint, so it stays old until the next repaint.
    repaint();
}

void GraphicEq::buttonClicked (juce::Button* button)
{
    if (button == &resetAllButton)
    {
        // Notifies like a user's move, so each listener on a slider that really changed hears of
        // its new gain.
        for (auto* band : bands)
            band->slider.setValue (0.0, juce::sendNotificationAsync);
    }
}

juce::String GraphicEq::getGainsAsString() const
{
    juce::String text;

    for (auto* band : bands)
        text << formatGain ((float) band->slider.getValue()) << ",";

    // The loop puts a comma after each gain; the last one is cut off here.
    return text.dropLastCharacters (1);
}

void GraphicEq::setGainsFromString (const juce::String& gainsText)
{
    const auto gains = parseGains (gainsText);
    // A shorter list leaves the remaining bands as they are, and surplus values are ignored.
    const auto count = juce::jmin ((int) gains.size(), numBands);

    // The sliders clamp values outside their range.
    for (int i = 0; i < count; ++i)
        bands.getUnchecked (i)->slider.setValue ((double) gains[(size_t) i], juce::sendNotificationAsync);

    repaint();
}
