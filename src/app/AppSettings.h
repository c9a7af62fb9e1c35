#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where and how the per-user settings file is kept.
namespace AppSettings
{
    // The options handed to ApplicationProperties at start-up.
    juce::PropertiesFile::Options makeOptions();

    // The file those options name.
    juce::File getSettingsFile();
} // namespace AppSettings
