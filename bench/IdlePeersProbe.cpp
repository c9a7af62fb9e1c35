// Diagnostic for bench/idle_cpu.sh: the idle CPU of a bare JUCE window next to
// a number of hidden top-level components that are on the desktop (as the
// program's alert windows are from start-up), to show how idle cost grows
// with the number of native windows. Uses JUCE only, none of the program.
//
// Usage: qcIdlePeersProbe HIDDEN_WINDOWS SECONDS
// Prints "hidden N cpu_percent X". Needs an X display.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/resource.h>
#endif

namespace
{
    double cpuSeconds()
    {
#if JUCE_LINUX || JUCE_MAC
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1.0e6
             + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec / 1.0e6;
#else
        return 0.0;
#endif
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "Usage: qcIdlePeersProbe HIDDEN_WINDOWS SECONDS\n");
        return 2;
    }

    const auto hiddenCount = std::atoi (argv[1]);
    const auto seconds = std::atof (argv[2]);
    juce::ScopedJuceInitialiser_GUI gui;

    {
        juce::DocumentWindow window ("probe", juce::Colours::black, juce::DocumentWindow::allButtons);
        window.setUsingNativeTitleBar (true);
        window.centreWithSize (1100, 660);
        window.setVisible (true);

        std::vector<std::unique_ptr<juce::Component>> hidden;

        for (int i = 0; i < hiddenCount; ++i)
        {
            auto component = std::make_unique<juce::Component>();
            component->setSize (400, 200);
            component->addToDesktop (0x103); // hidden, like an alert window waiting to be shown
            hidden.push_back (std::move (component));
        }

        // The framework's own loop, as in the program (runDispatchLoopUntil
        // would poll every millisecond); measured after 2 s of settling.
        double wallStart = 0.0, cpuStart = 0.0;
        juce::Timer::callAfterDelay (2000, [&]
        {
            wallStart = juce::Time::getMillisecondCounterHiRes();
            cpuStart = cpuSeconds();
            juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        });
        juce::MessageManager::getInstance()->runDispatchLoop();
        const auto cpu = cpuSeconds() - cpuStart;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

        std::printf ("hidden %d cpu_percent %.2f\n", hiddenCount, 100.0 * cpu / wall);
    }

    return 0;
}
