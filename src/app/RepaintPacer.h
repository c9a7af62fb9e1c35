#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE 7 on Windows draws what has changed only when the display reports its
// vertical blank. Where no display can report it (Wine's, for one), windows
// would never show a change. Until the display shows that it reports them,
// the pacer does its part, about 60 times a second, for every window.
class RepaintPacer : private juce::Timer
{
public:
    // Watches the vertical blanks reaching this component's window.
    explicit RepaintPacer (juce::Component& watchedWindow);
    ~RepaintPacer() override;

private:
    void timerCallback() override;

    juce::VBlankAttachment vBlank;
    juce::uint32 lastVBlankMs = 0;
    bool displayReportsVBlank = false;

    JUCE_DECLARE_NON_COPYABLE (RepaintPacer)
};
