#include "app/AppSettings.h"
#include "app/CommandLineOptions.h"
#include "app/MainComponent.h"
#include "app/RepaintPacer.h"
#include "app/SettingsFileNotice.h"
#include "app/WindowsConsole.h"
#include "traffic/TrafficLogFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

class QuorvelControlApplication : public juce::JUCEApplication
{
public:
    QuorvelControlApplication() = default;

    ~QuorvelControlApplication() override
    {
        applicationProperties = nullptr;
        mainWindow = nullptr;
    }

    const juce::String getApplicationName() override { return QC_APPLICATION_NAME; }
    const juce::String getApplicationVersion() override { return QC_APPLICATION_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // The entry point below has answered --help, --version and a refused
        // command line before JUCE started, so this one starts the program.
        const auto options = CommandLineOptions::parse (juce::ArgumentList (getApplicationName(),
                                                                            getCommandLineParameterArray()));

        // --osc-log: the parser has checked the file; the log appends to it from here on.
        std::unique_ptr<TrafficLogFile> oscLog;

        if (options.oscLogFile != juce::File())
        {
            juce::String why;
            oscLog = TrafficLogFile::open (options.oscLogFile, why);

            if (oscLog == nullptr)
            {
                std::cerr << QC_APPLICATION_NAME << ": cannot use the OSC log file: " << why << std::endl;
                setApplicationReturnValue (2); // as for any refused command line
                quit();
                return;
            }
        }

        applicationProperties = std::make_unique<juce::ApplicationProperties>();
        applicationProperties->setStorageParameters (AppSettings::makeOptions());
        settingsFileNotice = std::make_unique<SettingsFileNotice> (AppSettings::setAsideUnreadableFile (AppSettings::getSettingsFile()));

        auto* userSettings = applicationProperties->getUserSettings();

        mainWindow = std::make_unique<MainWindow> (getApplicationName(), *userSettings, options);

        if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
            content->trafficMonitor.setLogFile (std::move (oscLog));
    }

    void shutdown() override
    {
        if (applicationProperties != nullptr)
            applicationProperties->saveIfNeeded();

        mainWindow = nullptr;
        settingsFileNotice = nullptr;
        // Deleting the properties writes the values the main component stored on its way out.
        applicationProperties = nullptr;
    }

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override
    {
        quit();
    }

    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, juce::PropertiesFile& settings, const CommandLineOptions& options)
            : DocumentWindow (name,
                              juce::Desktop::getInstance().getDefaultLookAndFeel()
                                  .findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::allButtons,
                              false)
        {
            // Set up off the desktop: on it, each change of title bar or resizing
            // makes JUCE create the native window anew and show it, so a
            // half-made window would flash up and vanish before the real one.
            setUsingNativeTitleBar (true);
            MainComponent::RunAddresses runAddresses;
            runAddresses.quorvelIp = options.quorvelIp;
            runAddresses.computerIp = options.computerIp;
            runAddresses.moreDevices = options.moreDevices;
            runAddresses.remotePort = options.remotePort;
            runAddresses.remoteAddress = options.remoteAddress;
            runAddresses.remoteAllow = options.remoteAllow;
            runAddresses.remoteAllowApply = options.remoteAllowApply;
            auto* mainComponent = new MainComponent (settings, std::move (runAddresses));
            setContentOwned (mainComponent, true);
            setResizable (true, true);
            centreWithSize (getWidth(), getHeight());
            addToDesktop();
            setVisible (true);

           #if JUCE_WINDOWS
            repaintPacer = std::make_unique<RepaintPacer> (*this);
           #endif

            // The click is delivered by the message loop, so after the window is shown.
            if (options.connectOnStart)
                mainComponent->connectEveryDevice();
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        std::unique_ptr<RepaintPacer> repaintPacer;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::ApplicationProperties> applicationProperties;
    std::unique_ptr<SettingsFileNotice> settingsFileNotice;
};

//==============================================================================
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // JUCE does not survive a missing X display: it asserts in its X11 layer and
    // then reads through a null Display. So the display is tried here, before
    // JUCE starts, with the same library JUCE loads at run time. Returns the
    // reason when no display can be opened, or nothing when one can.
    juce::String findWhyNoDisplayCanBeOpened()
    {
        const auto* displayName = std::getenv ("DISPLAY");

        if (displayName == nullptr || *displayName == 0)
            return "cannot open the X display (DISPLAY is not set); start it inside a desktop session";

        auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (xlib == nullptr)
            return "cannot load the X11 library (libX11.so.6); install it, then start the program inside a desktop session";

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));

        juce::String reason;

        if (openDisplay == nullptr || closeDisplay == nullptr)
            reason = "cannot use the X11 library (libX11.so.6); start the program inside a desktop session";
        else if (auto* display = openDisplay (nullptr))
            closeDisplay (display);
        else
            reason = "cannot open the X display \"" + juce::String (juce::CharPointer_UTF8 (displayName))
                     + "\" (the server is not reachable); start it inside a desktop session";

        // Left loaded: JUCE opens the same library next, and unloading it now
        // would only hide where its allocations came from.
        return reason;
    }
} // namespace
#endif

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wmissing-prototypes")
JUCE_CREATE_APPLICATION_DEFINE (QuorvelControlApplication)
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#if JUCE_WINDOWS
// The framework's entry point for a windowed program, with what must happen
// before JUCE starts in front of it.
extern "C" int __stdcall WinMain (struct HINSTANCE__*, struct HINSTANCE__*, char*, int)
{
    // --help, --version and a bad command line answer in the console that
    // started the program, without opening a window.
    if (const auto options = CommandLineOptions::parse (juce::ArgumentList (QC_APPLICATION_NAME,
                                                                            juce::JUCEApplicationBase::getCommandLineParameterArray()));
        options.action != CommandLineOptions::Action::startProgram)
    {
        WindowsConsole::attachToStartingConsole();
        options.printMessage();
        return options.getExitCode();
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main();
}
#else
// The framework's entry point, with what must happen before JUCE starts in front of it.
int main (int argc, char* argv[])
{
    // --help, --version and a bad command line need neither a display nor JUCE.
    if (const auto options = CommandLineOptions::parse (CommandLineOptions::fromMainArguments (argc, argv));
        options.action != CommandLineOptions::Action::startProgram)
    {
        options.printMessage();
        return options.getExitCode();
    }

   #if JUCE_LINUX || JUCE_BSD
    if (const auto reason = findWhyNoDisplayCanBeOpened(); reason.isNotEmpty())
    {
        std::cerr << QC_APPLICATION_NAME << ": " << reason << std::endl;
        return 1;
    }
   #endif

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
#endif
