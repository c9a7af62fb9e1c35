#include "look/CustomToggleButtonLaF.h"

void CustomToggleButtonLaF::drawTickBox (juce::Graphics& g, juce::Component&,
                                         float, float, float, float,
                                         bool ticked, bool, bool, bool)
{
    // The LED always sits in its own 20 x 20 square at the button's top-left corner.
    led.drawLed (g, ! ticked, false, false);
}
