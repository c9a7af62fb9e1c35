#pragma once

#include "traffic/TrafficEvent.h"

#include <memory>
#include <vector>

// The file given with --osc-log: one line per event, appended, in the format
// of the traffic window's "Save...".
class TrafficLogFile
{
public:
    // Opens the file for appending; on failure returns null and says why in error.
    static std::unique_ptr<TrafficLogFile> open (const juce::File& file, juce::String& error);

    // Writes the events and, before them, a line for any that were lost; false once a write failed.
    bool write (const std::vector<TrafficEvent>& events, juce::uint64 lost);

    const juce::File& getFile() const { return file; }

private:
    TrafficLogFile (const juce::File& file, std::unique_ptr<juce::FileOutputStream> stream);

    juce::File file;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrafficLogFile)
};
