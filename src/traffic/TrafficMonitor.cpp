#include "traffic/TrafficMonitor.h"

#include <iostream>
#include <unordered_map>

TrafficMonitor::TrafficMonitor (TrafficRecorder& recorderToUse, OSCDatagramReceiver& receiverToUse)
    : traffic (recorderToUse),
      receiver (receiverToUse)
{
}

TrafficMonitor::~TrafficMonitor()
{
    if (shortcutWindow != nullptr)
        shortcutWindow->removeKeyListener (this);

    if (shortcutOwner != nullptr)
        shortcutOwner->removeComponentListener (this);

    // The last events go to the log; whoever lists the devices may be gone already.
    listDevices = nullptr;
    stopTimer();
    update();
    traffic.setRecording (false);
}

void TrafficMonitor::listenForShortcutIn (juce::Component& component)
{
    shortcutOwner = &component;
    component.addComponentListener (this);
    componentParentHierarchyChanged (component);
}

void TrafficMonitor::componentParentHierarchyChanged (juce::Component& component)
{
    // Keys go to the focused component and then up to its window, so the window
    // itself must listen: it has the focus when no child has.
    if (shortcutWindow != nullptr)
        shortcutWindow->removeKeyListener (this);

    shortcutWindow = component.getTopLevelComponent();
    shortcutWindow->addKeyListener (this);
}

void TrafficMonitor::showWindow()
{
    if (window == nullptr)
    {
        window = std::make_unique<TrafficWindow>();
        window->onClose = [this] { recordingChanged(); };
    }

    if (! window->isOnDesktop())
        window->addToDesktop();

    window->setVisible (true);
    window->toFront (true);
    window->content.table.grabKeyboardFocus();
    recordingChanged();
    update();
}

bool TrafficMonitor::isWindowOpen() const
{
    return window != nullptr && window->isVisible();
}

void TrafficMonitor::setLogFile (std::unique_ptr<TrafficLogFile> file)
{
    update();
    logFile = std::move (file);
    recordingChanged();
}

void TrafficMonitor::recordingChanged()
{
    const auto recording = isWindowOpen() || logFile != nullptr;

    if (! recording)
        update(); // the window's last rows, before the recorder lets go of them

    traffic.setRecording (recording);

    if (recording && ! isTimerRunning())
        startTimer (updatePeriodMs);
    else if (! recording && isTimerRunning())
        stopTimer();

    if (isWindowOpen())
        window->content.setCounters (TrafficCounters::from (traffic.getSent(), receiver.getStatistics()));
}

void TrafficMonitor::update()
{
    auto taken = traffic.take();
    juce::StringArray names;

    if (listDevices != nullptr)
    {
        // Looked up once per batch: a flood brings thousands of events at a time.
        std::unordered_map<juce::String, juce::String> nameAt;

        for (const auto& [address, name] : listDevices())
        {
            nameAt.emplace (address, name);
            names.add (name);
        }

        for (auto& event : taken.events)
            if (const auto found = nameAt.find (event.peerAddress()); found != nameAt.end())
                event.device = found->second;
    }

    if (logFile != nullptr && (! taken.events.empty() || taken.lost > 0))
    {
        if (! logFile->write (taken.events, taken.lost))
        {
            std::cerr << "quorvelControl: writing the OSC log " << logFile->getFile().getFullPathName()
                      << " failed; logging stopped." << std::endl;
            logFile = nullptr;
            recordingChanged();
        }
    }

    if (isWindowOpen())
    {
        window->content.setDeviceNames (names);
        window->content.addEvents (std::move (taken.events));
        window->content.setCounters (TrafficCounters::from (traffic.getSent(), receiver.getStatistics()));
    }
}

void TrafficMonitor::timerCallback()
{
    update();
}

bool TrafficMonitor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0))
    {
        showWindow();
        return true;
    }

    return false;
}
