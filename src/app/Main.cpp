#include "app/AppSettings.h"
#include "app/MainComponent.h"
#include "app/SettingsFileNotice.h"
#include "traffic/TrafficLogOption.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

class RidizezizOzoduDezarizOdaradorazu : public juce::JUCEApplication
{
public:
    RidizezizOzoduDezarizOdaradorazu() = default;

    ~RidizezizOzoduDezarizOdaradorazu() override
    {
        applicationProperties = nullptr;
        mainWindow = nullptr;
    }

    const juce::String getApplicationName() override { return QC_APPLICATION_NAME; }
    const juce::String getApplicationVersion() override { return QC_APPLICATION_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        auto oscLog = TrafficLogOption::fromArguments (getCommandLineParameterArray());

        if (! oscLog.ok)
        {
            std::cerr << oscLog.error << std::endl;
            setApplicationReturnValue (TrafficLogOption::exitCode);
            quit();
            return;
        }

        applicationProperties = std::make_unique<juce::ApplicationProperties>();
        applicationProperties->setStorageParameters (AppSettings::makeOptions());
        settingsFileNotice = std::make_unique<SettingsFileNotice> (AppSettings::setAsideUnreadableFile (AppSettings::getSettingsFile()));

        auto* userSettings = applicationProperties->getUserSettings();
        mainWindow = std::make_unique<MainWindow> (getApplicationName(), *userSettings);

        if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
            content->trafficMonitor.setLogFile (std::move (oscLog.log));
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
        MainWindow (const juce::String& name, juce::PropertiesFile& settings)
            : DocumentWindow (name,
                              juce::Desktop::getInstance().getDefaultLookAndFeel()
                                  .findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new MainComponent (settings), true);
            setResizable (true, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::ApplicationProperties> applicationProperties;
    std::unique_ptr<SettingsFileNotice> settingsFileNotice;
};

START_JUCE_APPLICATION (RidizezizOzoduDezarizOdaradorazu)
