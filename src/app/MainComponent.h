#pragma once

#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main window's content.
class MainComponent : public juce::Component
{
public:
    explicit MainComponent (juce::PropertiesFile& settingsFile);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;

private:
    GuiColours colours;
    juce::PropertiesFile& settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
