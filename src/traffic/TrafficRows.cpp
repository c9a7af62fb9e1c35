/*
 * Holds two capped queues, one for the rows and one for events that arrive during a pause, plus a
 * list of indices into the first for the rows that pass the filters. Whatever changes the row
 * queue or a filter rebuilds that list before returning. Ending a pause sends the waiting events
 * through add(), so they meet the same cap and filters.
 */
#include "traffic/TrafficRows.h"

namespace
{
    // Returns how many of the new events never made it in.
    juce::uint64 appendCapped (std::deque<TrafficEvent>& to, std::vector<TrafficEvent>&& from, size_t cap)
    {
        // Only the newest can survive the cap.
        const auto skip = from.size() > cap ? from.size() - cap : 0;

        for (auto i = skip; i < from.size(); ++i)
            to.push_back (std::move (from[i]));

        juce::uint64 pushedOut = 0;

        while (to.size() > cap)
        {
            to.pop_front();
            ++pushedOut;
        }

        // With a cap of 2000, 1500 held and 2100 new, 100 are skipped and 1500 pushed out, which
        // gives 1600.
        return skip + pushedOut;
    }
} // namespace

void TrafficRows::add (std::vector<TrafficEvent>&& newEvents)
{
    if (newEvents.empty())
        return;

    // Rows pushed out of the shown ones were seen; waiting ones were not.
    if (paused)
    {
        skipped += appendCapped (waiting, std::move (newEvents), maxRows);
        return;
    }

    const auto newCount = newEvents.size();
    appendCapped (events, std::move (newEvents), maxRows);
    skipped += newCount > maxRows ? newCount - maxRows : 0;
    updateShown();
}

void TrafficRows::clear()
{
    events.clear();
    waiting.clear();
    skipped = 0;
    updateShown();
}

void TrafficRows::setPaused (bool shouldPause)
{
    if (paused == shouldPause)
        return;

    // The flag must change first, or add() below would put the held events straight back into the
    // waiting queue.
    paused = shouldPause;

    if (! paused && ! waiting.empty())
    {
        std::vector<TrafficEvent> held (std::make_move_iterator (waiting.begin()), std::make_move_iterator (waiting.end()));
        waiting.clear();
        add (std::move (held));
    }
}

void TrafficRows::setFilter (const juce::String& addressContains)
{
    filter = addressContains.trim();
    updateShown();
}

void TrafficRows::setHidingMeterReports (bool shouldHide)
{
    hidingMeterReports = shouldHide;
    updateShown();
}

void TrafficRows::setDeviceFilter (const juce::String& deviceName)
{
    deviceFilter = deviceName;
    updateShown();
}

bool TrafficRows::passes (const TrafficEvent& event) const
{
    if (hidingMeterReports && event.isMeterReport())
        return false;

    // The device name must match exactly, case included, unlike the address text.
    if (deviceFilter.isNotEmpty() && event.device != deviceFilter)
        return false;

    return filter.isEmpty() || event.address.containsIgnoreCase (filter);
}

void TrafficRows::updateShown()
{
    // Built anew because pop_front() shifts the indices: once one event is pushed out, the one at
    // index 5 is at 4.
    shown.clear();

    for (size_t i = 0; i < events.size(); ++i)
        if (passes (events[i]))
            shown.push_back (i);
}

juce::String TrafficRows::shownAsText (const juce::SparseSet<int>& rows) const
{
    juce::String text;

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto row = rows[i];

        // getShown() does no range check, so row numbers past the end are left out here.
        if (juce::isPositiveAndBelow (row, getNumShown()))
            text << getShown (row).toLine() << '\n';
    }

    return text;
}

juce::String TrafficRows::shownAsText() const
{
    juce::String text;

    for (size_t i = 0; i < shown.size(); ++i)
        text << events[shown[i]].toLine() << '\n';

    return text;
}
