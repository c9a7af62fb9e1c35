#pragma once

#include "traffic/TrafficComponent.h"

#include <functional>

// A desktop window of its own around the traffic view. Closing it only hides it.
class TrafficWindow : public juce::DocumentWindow
{
public:
    TrafficWindow();
    ~TrafficWindow() override;

    void closeButtonPressed() override;

    // Told when the user closes the window.
    std::function<void()> onClose;

    TrafficComponent content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrafficWindow)
};
