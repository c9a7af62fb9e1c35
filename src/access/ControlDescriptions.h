#pragma once

class MainComponent;

// What assistive technology calls the controls and indicators of the main
// window, in the words already on the screen, and the values the sliders
// return to on a double-click or Delete.
namespace ControlDescriptions
{
    void apply (MainComponent& main);
} // namespace ControlDescriptions
