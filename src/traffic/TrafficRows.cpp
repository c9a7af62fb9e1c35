#include "traffic/TrafficRows.h"

namespace
{
    void appendCapped (std::deque<TrafficEvent>& to, std::vector<TrafficEvent>&& from, size_t cap)
    {
        // Only the newest can survive the cap.
        const auto skip = from.size() > cap ? from.size() - cap : 0;

        for (auto i = skip; i < from.size(); ++i)
            to.push_back (std::move (from[i]));

        while (to.size() > cap)
            to.pop_front();
    }
} // namespace

void TrafficRows::add (std::vector<TrafficEvent>&& newEvents)
{
    if (newEvents.empty())
        return;

    if (paused)
    {
        appendCapped (waiting, std::move (newEvents), maxRows);
        return;
    }

    appendCapped (events, std::move (newEvents), maxRows);
    updateShown();
}

void TrafficRows::clear()
{
    events.clear();
    waiting.clear();
    updateShown();
}

void TrafficRows::setPaused (bool shouldPause)
{
    if (paused == shouldPause)
        return;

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

    if (deviceFilter.isNotEmpty() && event.device != deviceFilter)
        return false;

    return filter.isEmpty() || event.address.containsIgnoreCase (filter);
}

void TrafficRows::updateShown()
{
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
