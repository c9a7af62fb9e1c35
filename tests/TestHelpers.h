#pragma once

#include "link/OSCInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace TestHelpers
{
    // Whether this Windows build of the tests runs under Wine rather than on
    // Windows (always false elsewhere). For the few tests that Wine cannot
    // play, each skipped with the reason in its own file.
    bool runningUnderWine();

    // Under Wine a socket bound to another loopback address (127.0.0.2) still
    // sends from 127.0.0.1, so no foreign sender can be played there.
    inline const char* const wineSendsFromOneLoopbackAddress =
        "under Wine a socket bound to 127.0.0.2 sends from 127.0.0.1, so no foreign sender can be played";

    // Runs the message loop for the given time.
    void pumpFor (int milliseconds);

    // Runs the message loop until the condition holds or the bound passes;
    // returns whether the condition held.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

    // Runs the message loop until everything posted before this call has run,
    // and what that posted in turn, a few rounds deep. Timers are not waited for.
    bool runPostedMessages (int rounds = 3);

    // Clicks a button the way a user's click arrives: through the message loop,
    // and returns once the click and what it posted have been handled.
    void clickAndWait (juce::Button& button);

    // Aims the OSC interface's sender at a loopback port and marks the link up,
    // as a successful connect would; returns whether the sender opened.
    bool linkSenderTo (OSCInterface& osc, int port);

    // The colour of one pixel of an image, as ARGB.
    juce::uint32 argbAt (const juce::Image& image, int x, int y);

    // Environment variables for the process (the settings location reads XDG_CONFIG_HOME).
    void setEnvironmentVariable (const juce::String& name, const juce::String& value);
    void removeEnvironmentVariable (const juce::String& name);

    // A scoped XDG_CONFIG_HOME pointing at a fresh temporary folder.
    class ScopedConfigHome
    {
    public:
        ScopedConfigHome();
        ~ScopedConfigHome();

        juce::File folder;

    private:
        juce::String previous;
        bool hadPrevious = false;
    };
} // namespace TestHelpers
