#include "app/MainComponent.h"

MainComponent::MainComponent (juce::PropertiesFile& settingsFile)
    : settings (settingsFile)
{
    setSize (1100, 660);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours.background);
}
