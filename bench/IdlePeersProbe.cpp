// The bare JUCE window the benchmarks compare the program with: a window of
// the program's size filled with as many plain widgets as the program's window
// holds, next to as many hidden desktop windows as the program keeps (its alert
// windows are on the desktop from start-up). No program code runs in it.
//
// Usage: qcIdlePeersProbe HIDDEN_WINDOWS SECONDS [WIDGETS]
//          measures its own idle CPU over SECONDS after 2 s of settling and
//          prints "hidden N widgets W cpu_percent X"; closing the window ends it.
//        qcIdlePeersProbe --count-program
//          builds the program's main component off screen and prints
//          "widgets W hidden N": the figures to give the bare window.
// Needs an X display.

#include "app/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    int countDescendants (const juce::Component& component)
    {
        int count = 0;

        for (auto* child : component.getChildren())
            count += 1 + countDescendants (*child);

        return count;
    }

    int countProgramWidgets (int& hiddenWindows)
    {
        const auto folder = juce::File::createTempFile ("qcProbe");
        folder.createDirectory();
        int widgets = 0;

        {
            juce::PropertiesFile::Options options;
            options.applicationName = "probe";
            options.filenameSuffix = ".settings";
            options.folderName = folder.getFullPathName();
            juce::PropertiesFile settings (folder.getChildFile ("probe.settings"), options);

            const auto before = juce::Desktop::getInstance().getNumComponents();
            MainComponent main (settings);
            hiddenWindows = juce::Desktop::getInstance().getNumComponents() - before;
            widgets = countDescendants (main);
        }

        folder.deleteRecursively();
        return widgets;
    }

    // Plain widgets of the kinds the program shows, in turn, until the window
    // holds as many components as the program's does (a slider or a combo box
    // brings children of its own).
    struct WidgetGrid : public juce::Component
    {
        explicit WidgetGrid (int wanted)
        {
            for (int i = 0; countDescendants (*this) < wanted; ++i)
            {
                std::unique_ptr<juce::Component> widget;

                switch (i % 5)
                {
                    case 0: widget = std::make_unique<juce::TextButton> ("Button"); break;
                    case 1: widget = std::make_unique<juce::Label> ("", "Label"); break;
                    case 2: widget = std::make_unique<juce::ToggleButton> ("Toggle"); break;
                    case 3: widget = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow); break;
                    default:
                    {
                        auto box = std::make_unique<juce::ComboBox>();
                        box->addItem ("Item", 1);
                        widget = std::move (box);
                        break;
                    }
                }

                addAndMakeVisible (*widget);
                widgets.push_back (std::move (widget));
            }

            setSize (1100, 660);
        }

        void resized() override
        {
            const int columns = 20, width = getWidth() / columns;
            const int rows = ((int) widgets.size() + columns - 1) / columns;
            const int height = rows > 0 ? getHeight() / rows : 0;

            for (size_t i = 0; i < widgets.size(); ++i)
                widgets[i]->setBounds ((int) (i % columns) * width, (int) (i / columns) * height, width, height);
        }

        std::vector<std::unique_ptr<juce::Component>> widgets;
    };

    struct ProbeWindow : public juce::DocumentWindow
    {
        ProbeWindow() : juce::DocumentWindow ("probe", juce::Colours::black, juce::DocumentWindow::allButtons) {}

        void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
    };
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "--count-program") == 0)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        int hidden = 0;
        const auto widgets = countProgramWidgets (hidden);
        std::printf ("widgets %d hidden %d\n", widgets, hidden);
        return 0;
    }

    if (argc != 3 && argc != 4)
    {
        std::fprintf (stderr, "Usage: qcIdlePeersProbe HIDDEN_WINDOWS SECONDS [WIDGETS]\n"
                              "       qcIdlePeersProbe --count-program\n");
        return 2;
    }

    const auto hiddenCount = std::atoi (argv[1]);
    const auto seconds = std::atof (argv[2]);
    const auto widgetCount = argc == 4 ? std::atoi (argv[3]) : 0;
    juce::ScopedJuceInitialiser_GUI gui;

    {
        ProbeWindow window;
        window.setUsingNativeTitleBar (true);
        window.setContentOwned (new WidgetGrid (widgetCount), true);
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

        std::printf ("hidden %d widgets %d cpu_percent %.2f\n", hiddenCount, widgetCount, wall > 0.0 ? 100.0 * cpu / wall : 0.0);
    }

    return 0;
}
