/*
 * Appends events to a text file in batches and remembers the first failure, after which nothing
 * more is written. Opening goes through a factory, so an object exists only with a stream that
 * opened.
 */
#include "traffic/TrafficLogFile.h"

#include "common/SystemErrorText.h"

std::unique_ptr<TrafficLogFile> TrafficLogFile::open (const juce::File& file, juce::String& error)
{
    if (file.isDirectory())
    {
        error = "\"" + file.getFullPathName() + "\" is a folder.";
        return nullptr;
    }

    // JUCE positions this stream at the end of an existing file, so earlier lines are kept.
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot open \"" + file.getFullPathName() + "\" for writing: " + systemErrorText (stream->getStatus());
        return nullptr;
    }

    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<TrafficLogFile> (new TrafficLogFile (file, std::move (stream)));
}

TrafficLogFile::TrafficLogFile (const juce::File& f, std::unique_ptr<juce::FileOutputStream> s)
    : file (f), stream (std::move (s))
{
}

bool TrafficLogFile::write (const std::vector<TrafficEvent>& events, juce::uint64 lost)
{
    if (failed)
        return false;

    juce::String text;

    if (lost > 0)
        text << "# " << (juce::int64) lost << " events not recorded: they came faster than they could be written\n";

    for (const auto& event : events)
        text << event.toLine() << '\n';

    if (text.isNotEmpty())
    {
        failed = ! stream->writeText (text, false, false, nullptr);
        // Flushing pushes buffered text to the file now, so a full disk shows up in the status
        // checked next.
        stream->flush();
        failed = failed || stream->getStatus().failed();
    }

    return ! failed;
}
