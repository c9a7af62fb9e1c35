#pragma once

#include "access/WindowShortcut.h"
#include "link/OSCDatagramReceiver.h"
#include "traffic/TrafficRecorder.h"
#include "traffic/TrafficLogFile.h"
#include "traffic/TrafficWindow.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Takes the link's events to the traffic window and the log file on the
// message thread. Events are recorded only while the window is open or a log
// file is set; at other times the link counts and nothing more. Ctrl+T (Cmd+T
// on macOS) anywhere in the window listened in opens the window, and closes it
// when it is open.
class TrafficMonitor : private juce::Timer,
                       public WindowShortcut
{
public:
    // The recorder the links record into, and the receive socket they share.
    TrafficMonitor (TrafficRecorder& recorder, OSCDatagramReceiver& receiver);
    ~TrafficMonitor() override;

    // Opens the window, or brings it to the front. The first time it goes
    // beside the main window, where the screen has room (placeBeside).
    void showWindow();
    void closeWindow();
    bool isWindowOpen() const;

    // Where a window of the given size (frame included) goes next to the main
    // window (frame included) on a screen area: right of it, left, below or
    // above, the first side with room for at least the minimum size, as large
    // as the preferred size allows. With room on no side, against the screen
    // edge where it covers the least of the main window.
    static juce::Rectangle<int> placeBeside (juce::Rectangle<int> mainWindow, juce::Rectangle<int> screen,
                                             juce::Point<int> preferredSize, juce::Point<int> minimumSize);

    // From then on every event is appended to the file.
    void setLogFile (std::unique_ptr<TrafficLogFile> file);

    // Takes what was recorded to the window and the file now (the timer does this too).
    void update();

    // The listed devices as (address, name), in list order: each event is
    // marked with the name of the device at its peer's address when taken.
    using DeviceDirectory = std::function<std::vector<std::pair<juce::String, juce::String>>()>;
    DeviceDirectory listDevices;

    std::unique_ptr<TrafficWindow> window;
    std::unique_ptr<TrafficLogFile> logFile;

    static constexpr int updatePeriodMs = 100;

private:
    void timerCallback() override;
    void shortcutPressed() override;
    void recordingChanged();
    void placeBesideMainWindow();

    TrafficRecorder& traffic;
    OSCDatagramReceiver& receiver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrafficMonitor)
};
