#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// A child process whose output (stdout and stderr together) is collected on a
// reader thread while it runs, so tests can wait for a line without blocking
// on the pipe. The process is killed when this object goes away.
class RunningProcess
{
public:
    RunningProcess() = default;
    ~RunningProcess();

    bool start (const juce::StringArray& arguments);

    // Every complete line so far; the last unfinished one too once the output has ended.
    juce::String getOutput() const;

    // Pumps the message loop until the output contains the text or the bound passes.
    bool waitForOutput (const juce::String& text, int timeoutMilliseconds = 5000) const;

    // Pumps the message loop until the process has ended and all its output is read.
    bool waitForExit (int timeoutMilliseconds = 5000);

    juce::uint32 getExitCode();
    bool isRunning();
    void kill();

private:
    void joinReader();

    juce::ChildProcess process;
    std::thread reader;
    std::atomic<bool> outputClosed { false };
    mutable std::mutex lock;
    std::string output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunningProcess)
};
