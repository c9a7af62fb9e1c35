#pragma once

#include "traffic/TrafficComponent.h"

#include <functional>

// A desktop window of its own around the traffic view. Closing it only hides it;
// Escape, Ctrl+W and Ctrl+T (Cmd on macOS) close it as the title bar's button does.
class TrafficWindow : public juce::DocumentWindow,
                      private juce::KeyListener
{
public:
    TrafficWindow();
    ~TrafficWindow() override;

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    static bool isCloseKey (const juce::KeyPress& key);

    // Told when the user closes the window.
    std::function<void()> onClose;

    TrafficComponent content;

private:
    // The filter field would take the letters as text and Escape for itself.
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrafficWindow)
};
