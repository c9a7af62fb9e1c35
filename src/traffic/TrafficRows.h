#pragma once

#include "traffic/TrafficEvent.h"

#include <deque>
#include <vector>

// The rows of the traffic window: the latest events, capped, and the ones of
// them that pass the filter and the meter switch. While paused, new events
// wait (capped as well) and the rows stay as they are.
class TrafficRows
{
public:
    TrafficRows() = default;

    void add (std::vector<TrafficEvent>&& events);
    void clear();

    // Events that came too fast to be shown: given way before they reached the
    // rows, or pushed out by newer ones in the same batch or while paused.
    void countSkipped (juce::uint64 count) { skipped += count; }
    juce::uint64 getSkipped() const { return skipped; }

    void setPaused (bool shouldPause);
    bool isPaused() const { return paused; }

    // Rows whose address contains the text (ignoring case); empty shows all.
    void setFilter (const juce::String& addressContains);
    void setHidingMeterReports (bool shouldHide);

    // Rows of the device of this name only; empty shows every row.
    void setDeviceFilter (const juce::String& deviceName);
    const juce::String& getDeviceFilter() const { return deviceFilter; }

    int getNumShown() const { return (int) shown.size(); }
    const TrafficEvent& getShown (int row) const { return events[shown[(size_t) row]]; }
    size_t getNumKept() const { return events.size() + waiting.size(); }

    // The given shown rows (all of them if none are given), one line each.
    juce::String shownAsText (const juce::SparseSet<int>& rows) const;
    juce::String shownAsText() const;

    static constexpr size_t maxRows = 2000;

private:
    void updateShown();
    bool passes (const TrafficEvent& event) const;

    std::deque<TrafficEvent> events;
    std::deque<TrafficEvent> waiting; // arrived while paused
    std::vector<size_t> shown;
    juce::String filter;
    juce::String deviceFilter;
    bool hidingMeterReports = false;
    bool paused = false;
    juce::uint64 skipped = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrafficRows)
};
