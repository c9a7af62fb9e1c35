#include "MainComponentFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // Stands in for a component's cached image to see which components ask to be
    // redrawn; painting is not needed here.
    struct RedrawRecorder : juce::CachedComponentImage
    {
        explicit RedrawRecorder (int& countToUse) : count (countToUse) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}

        int& count;
    };

    struct Watched
    {
        const char* name;
        juce::Component* component;
    };
} // namespace

// A report repaints what shows its value and nothing else: the display work a
// report causes is what the next report's delivery waits behind.
TEST (RepaintScope, AReportRedrawsOnlyTheControlsThatShowIt)
{
    MainComponentFixture f;
    auto& main = f.create();
    auto& live = main.liveFeaturesPanel;
    auto& staticPanel = main.staticFeaturesPanel;
    f.linkSenderToPeer();

    // The device's first states, so every later report below is a change of one value.
    f.reportInt ("LineLevelModeActive", 0);
    f.reportInt ("PhantomPowerState", 0);
    f.reportInt ("PreAmpState", 1);
    f.reportFloat ("DenoiserStrength", 0.28f);
    f.reportInt ("SpeechDetected", 0);
    TestHelpers::runPostedMessages();

    const Watched watched[] = {
        { "signal", &live.signalLed },
        { "calibration", &live.calibrationLed },
        { "recorder", &live.audioRecorderLed },
        { "phantom", &staticPanel.phantomPowerLed },
        { "0dB", &staticPanel.preAmpLeds[0] },
        { "+6dB", &staticPanel.preAmpLeds[1] },
        { "+20dB", &staticPanel.preAmpLeds[2] },
        { "denoiser", &live.denoiserSlider },
        { "low cut", &live.lowCutSlider },
    };

    std::map<juce::String, int> counts;

    for (const auto& w : watched)
        w.component->setCachedComponentImage (new RedrawRecorder (counts[w.name]));

    struct Case
    {
        const char* report;
        float value;
        juce::StringArray redrawn;
    };

    const Case cases[] = {
        { "DenoiserStrength", 0.41f, { "denoiser" } },
        { "LowCutFrequencyInHz", 180.0f, { "low cut" } },
        { "SpeechDetected", 1.0f, { "signal" } },
        { "SpeechDetected", 1.0f, {} }, // the same value again changes nothing
        { "HardwareGain", 4.0f, {} },
        { "PhantomPowerState", 1.0f, { "phantom" } },
        { "PreAmpState", 2.0f, { "+6dB", "+20dB" } },
        { "CalibrationStatus", 0.2f, {} }, // dark and still: nothing to show
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.report) + " " + juce::String (c.value));

        for (auto& [name, count] : counts)
            count = 0;

        if (juce::String (c.report).endsWith ("State") || juce::String (c.report) == "SpeechDetected")
            f.reportInt (c.report, (int) c.value);
        else
            f.reportFloat (c.report, c.value);

        TestHelpers::runPostedMessages();

        for (const auto& w : watched)
            EXPECT_EQ (counts[w.name] > 0, c.redrawn.contains (w.name)) << w.name;
    }

    for (const auto& w : watched)
        w.component->setCachedComponentImage (nullptr);
}
