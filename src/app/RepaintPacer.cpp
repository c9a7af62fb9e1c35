#include "app/RepaintPacer.h"

namespace
{
    constexpr int intervalMs = 16;

    // A display that reports vertical blanks does so every few ms; one that
    // has been quiet this long is treated as not reporting them.
    constexpr juce::uint32 quietDisplayMs = 500;
} // namespace

RepaintPacer::RepaintPacer (juce::Component& watchedWindow)
    : vBlank (&watchedWindow, [this]
      {
          lastVBlankMs = juce::Time::getMillisecondCounter();
          displayReportsVBlank = true;
      })
{
    startTimer (intervalMs);
}

RepaintPacer::~RepaintPacer()
{
    stopTimer();
}

void RepaintPacer::timerCallback()
{
    if (displayReportsVBlank && juce::Time::getMillisecondCounter() - lastVBlankMs < quietDisplayMs)
        return; // the display paces the drawing itself

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}
