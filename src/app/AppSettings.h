#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where and how the per-user settings file is kept.
namespace AppSettings
{
    // The options handed to ApplicationProperties at start-up.
    juce::PropertiesFile::Options makeOptions();

    // The file those options name.
    juce::File getSettingsFile();

    // Whether a settings file's bytes can be handed to JUCE: text that is safe
    // for its parser, parses without fault and holds the root element JUCE
    // writes. Anything else would hang the start, or be lost at the next save.
    bool isReadableSettingsText (const void* data, size_t size);

    // Called before the settings are opened: a settings file that is not
    // readable is renamed to <name>.bad, or .bad-2, .bad-3 ... (nothing is
    // overwritten), so that the program starts with the defaults and the old
    // file is kept. Returns the file's new place, or File() if nothing moved.
    juce::File setAsideUnreadableFile (const juce::File& settingsFile);
} // namespace AppSettings
