#include "RunningProcess.h"

#include "TestHelpers.h"

RunningProcess::~RunningProcess()
{
    kill();
}

bool RunningProcess::start (const juce::StringArray& arguments)
{
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    // One byte at a time: a larger read would wait until the buffer is full.
    reader = std::thread ([this]
                          {
                              char c = 0;

                              while (process.readProcessOutput (&c, 1) == 1)
                              {
                                  std::lock_guard<std::mutex> guard (lock);
                                  output.push_back (c);
                              }

                              outputClosed = true;
                          });
    return true;
}

juce::String RunningProcess::getOutput() const
{
    std::lock_guard<std::mutex> guard (lock);
    // A line still being read is left out, or a caller could take "state X 0.2"
    // for the whole of "state X 0.25" (the bytes can come in any chunks).
    const auto end = outputClosed.load() ? output.size() : output.rfind ('\n') + 1;
    return juce::String::fromUTF8 (output.data(), (int) end);
}

bool RunningProcess::waitForOutput (const juce::String& text, int timeoutMilliseconds) const
{
    return TestHelpers::pumpUntil ([&] { return getOutput().contains (text); }, timeoutMilliseconds);
}

bool RunningProcess::waitForExit (int timeoutMilliseconds)
{
    if (! reader.joinable())
        return ! process.isRunning();

    const auto ended = TestHelpers::pumpUntil ([this] { return outputClosed.load() && ! process.isRunning(); }, timeoutMilliseconds);

    if (ended)
        joinReader();

    return ended;
}

juce::uint32 RunningProcess::getExitCode()
{
    return process.getExitCode();
}

bool RunningProcess::isRunning()
{
    return process.isRunning();
}

void RunningProcess::kill()
{
    if (! reader.joinable())
        return;

    if (process.isRunning())
        process.kill();

    // The pipe closes when the process is gone; then reap it.
    joinReader();
    process.waitForProcessToFinish (5000);
}

void RunningProcess::joinReader()
{
    if (reader.joinable())
        reader.join();
}
