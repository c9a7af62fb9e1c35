#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A delayed action owned by the component that needs it. It goes away with its
// owner, so it can never run after the owner is gone (closing the window inside
// the delay is safe) and leaves nothing pending when the program ends.
class OneShotTimer : private juce::Timer
{
public:
    explicit OneShotTimer (std::function<void()> actionToRun)
        : action (std::move (actionToRun))
    {
    }

    ~OneShotTimer() override
    {
        stopTimer();
    }

    // Runs the action once after the delay; starting again while pending restarts the delay.
    void start (int delayMilliseconds)
    {
        startTimer (delayMilliseconds);
    }

    // Drops the action if it is still pending.
    void stop()
    {
        stopTimer();
    }

    bool isPending() const
    {
        return isTimerRunning();
    }

private:
    void timerCallback() override
    {
        stopTimer();
        action();
    }

    std::function<void()> action;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OneShotTimer)
};
