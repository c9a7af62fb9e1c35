/*
 * Paints a toggle as a rounded track with a round knob, sized from the button's height and placed
 * from its toggle state and lineLevelModeActive.
 */
#include "look/ToggleButtonSliderLaf.h"

void ToggleButtonSliderLaf::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto trackThickness = (int) (0.7 * height);

    auto track = button.getLocalBounds();
    track.removeFromTop (juce::jmax (0, height / 2 - trackThickness / 2));
    track.removeFromBottom (juce::jmax (0, track.getHeight() / 2 - trackThickness / 2));

    const auto trackTop = track.getY();
    const auto trackHeight = track.getHeight();
    const bool isOn = button.getToggleState();

    g.setColour (isOn ? colours.pink : juce::Colours::dimgrey);
    g.fillRoundedRectangle (track.toFloat(), (float) trackHeight / 2.0f);

    // The knob keeps 3 pixels of track above and below; a track under 7 pixels gets none, so the
    // diameter cannot turn negative.
    const auto knobDiameter = trackHeight < 7 ? 0 : trackHeight - 6;
    const auto knobTop = trackTop + trackHeight / 2 - knobDiameter / 2;
    // A pending switch inverts the current mode: on with line level active puts the knob left, on
    // without it right.
    const auto knobX = (isOn != lineLevelModeActive) ? width - knobDiameter - 3 : 3;

    g.setColour (juce::Colours::white);
    g.fillEllipse ((float) knobX, (float) knobTop, (float) knobDiameter, (float) knobDiameter);
}
