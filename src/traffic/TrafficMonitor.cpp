/*
 * Moves recorded traffic in batches from the recorder to the log file, the window or both. A timer
 * drives this while the window is open or a log is set, and recordingChanged() must run after
 * either of those changes, because it sets recording, the recorder's limit and the timer from
 * them. update() takes the waiting events, names their devices, writes the log and then hands the
 * events to the window. The rest opens, closes and toggles the window and finds it a first
 * position beside the main one.
 */
#include "traffic/TrafficMonitor.h"

#include <iostream>
#include <unordered_map>

// JUCE's commandModifier is the Command key on macOS and Ctrl elsewhere.
TrafficMonitor::TrafficMonitor (TrafficRecorder& recorderToUse, OSCDatagramReceiver& receiverToUse)
    : WindowShortcut (juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0)),
      traffic (recorderToUse),
      receiver (receiverToUse)
{
}

TrafficMonitor::~TrafficMonitor()
{
    // The last events go to the log; whoever lists the devices may be gone already.
    listDevices = nullptr;
    stopTimer();
    update();
    traffic.setRecording (false);
}

void TrafficMonitor::showWindow()
{
    auto placeIt = false;

    if (window == nullptr)
    {
        window = std::make_unique<TrafficWindow>();
        window->onClose = [this]
        {
            recordingChanged();

            // Back to the window the user came from.
            if (auto* mainWindow = getShortcutWindow())
                if (mainWindow->isShowing())
                    mainWindow->toFront (true);
        };
        // Only a newly made window is placed; one shown again stays where the user left it.
        placeIt = true;
    }

    if (! window->isOnDesktop())
        window->addToDesktop();

    if (placeIt)
        placeBesideMainWindow();

    window->setVisible (true);
    window->toFront (true);
    window->content.table.grabKeyboardFocus();
    // Comes after setVisible() because isWindowOpen() tests visibility; called earlier, this would
    // not count the window as open.
    recordingChanged();
    update();
}

void TrafficMonitor::closeWindow()
{
    if (isWindowOpen())
        window->closeButtonPressed();
}

void TrafficMonitor::placeBesideMainWindow()
{
    auto* mainWindow = getShortcutWindow();

    if (mainWindow == nullptr || ! mainWindow->isOnDesktop())
        return;

    // The window manager's frames count: a title bar must not cover the other window.
    juce::BorderSize<int> frame;

    if (auto* peer = mainWindow->getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    // The main window's frame stands in for the traffic window's too. All sizes passed to
    // placeBeside() include it, and it is taken off again at the end: borders of 4 left and right
    // make a 900 wide window count as 908.
    const auto frameWidth = frame.getLeftAndRight(), frameHeight = frame.getTopAndBottom();
    const auto mainBounds = frame.addedTo (mainWindow->getScreenBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (mainBounds);

    if (display == nullptr)
        return;

    const auto* limits = window->getConstrainer();
    const juce::Point<int> minimum { limits->getMinimumWidth() + frameWidth, limits->getMinimumHeight() + frameHeight };
    const juce::Point<int> preferred { window->getWidth() + frameWidth, window->getHeight() + frameHeight };

    const auto outer = placeBeside (mainBounds, display->userArea, preferred, minimum);
    window->setBounds (frame.subtractedFrom (outer));
}

// Pure geometry on outer bounds. With a 1920 x 1080 screen at the origin, a main window of 1000 x
// 700 at (100, 100), a preferred size of 900 x 500 and a minimum of 600 x 300, the right strip
// starts at 1108 and is 812 wide. That is enough for the minimum, so the result is 812 x 500 at
// (1108, 100).
juce::Rectangle<int> TrafficMonitor::placeBeside (juce::Rectangle<int> mainWindow, juce::Rectangle<int> screen,
                                                  juce::Point<int> preferredSize, juce::Point<int> minimumSize)
{
    constexpr int gap = 8;

    // The free strips on the four sides of the main window, in the order tried.
    const juce::Rectangle<int> strips[] = {
        screen.withLeft (juce::jmin (screen.getRight(), mainWindow.getRight() + gap)),
        screen.withRight (juce::jmax (screen.getX(), mainWindow.getX() - gap)),
        screen.withTop (juce::jmin (screen.getBottom(), mainWindow.getBottom() + gap)),
        screen.withBottom (juce::jmax (screen.getY(), mainWindow.getY() - gap)),
    };

    auto fitInto = [&] (juce::Rectangle<int> strip, int side)
    {
        // The preferred size shrinks to the strip but not below the minimum, unless the screen
        // itself is smaller. Taking the smaller value for the lower bound and the larger for the
        // upper keeps them in the order jlimit needs.
        const auto width = juce::jlimit (juce::jmin (minimumSize.x, screen.getWidth()), juce::jmax (minimumSize.x, strip.getWidth()), preferredSize.x);
        const auto height = juce::jlimit (juce::jmin (minimumSize.y, screen.getHeight()), juce::jmax (minimumSize.y, strip.getHeight()), preferredSize.y);

        // Against the main window's side, level with its top or its left edge.
        juce::Rectangle<int> placed (width, height);

        switch (side)
        {
            case 0: placed.setPosition (strip.getX(), mainWindow.getY()); break;
            case 1: placed.setPosition (strip.getRight() - width, mainWindow.getY()); break;
            case 2: placed.setPosition (mainWindow.getX(), strip.getY()); break;
            default: placed.setPosition (mainWindow.getX(), strip.getBottom() - height); break;
        }

        // Pulls the window back when the main window's top or left edge lies off the screen or
        // leaves too little room beyond it.
        return placed.constrainedWithin (screen);
    };

    // The first side with room for the minimum wins, even if a later one could hold the preferred
    // size.
    for (int side = 0; side < 4; ++side)
        if (strips[side].getWidth() >= minimumSize.x && strips[side].getHeight() >= minimumSize.y)
            return fitInto (strips[side], side);

    // No side has room: the smallest window, in the corner of the screen where it
    // covers the least of the main window.
    const juce::Rectangle<int> smallest (juce::jmin (minimumSize.x, screen.getWidth()), juce::jmin (minimumSize.y, screen.getHeight()));
    const juce::Rectangle<int> corners[] = {
        smallest.withPosition (screen.getRight() - smallest.getWidth(), screen.getY()),
        smallest.withPosition (screen.getX(), screen.getY()),
        smallest.withPosition (screen.getRight() - smallest.getWidth(), screen.getBottom() - smallest.getHeight()),
        smallest.withPosition (screen.getX(), screen.getBottom() - smallest.getHeight()),
    };

    auto covered = [&] (juce::Rectangle<int> r)
    {
        const auto overlap = r.getIntersection (mainWindow);
        // Widened before multiplying, so the area is computed in 64 bits. Rectangles that do not
        // meet give 0.
        return (juce::int64) overlap.getWidth() * overlap.getHeight();
    };

    auto best = corners[0];

    // The strict comparison keeps the earlier corner on a tie, so the top right is favoured.
    for (const auto& corner : corners)
        if (covered (corner) < covered (best))
            best = corner;

    return best;
}

bool TrafficMonitor::isWindowOpen() const
{
    // A closed window may still exist, as showWindow() reuses it, so the pointer alone does not
    // tell.
    return window != nullptr && window->isVisible();
}

void TrafficMonitor::setLogFile (std::unique_ptr<TrafficLogFile> file)
{
    // Events recorded so far go to the old log before it is replaced. Passing null ends logging.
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

    // The window shows only the newest rows; a log needs everything that fits.
    traffic.setLimit (logFile != nullptr ? TrafficRecorder::capacity : TrafficRows::maxRows);

    // A running timer is left alone, so repeated calls do not restart its period.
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
            // If two devices share an address, emplace() keeps the first name for the events,
            // while the list of names gets both. Events whose peer matches no device keep an empty
            // name.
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
            // Cleared after its path has been printed but before recordingChanged(), which looks
            // at logFile and may call update() again; a log still set there would be written to
            // once more.
            logFile = nullptr;
            recordingChanged();
        }
    }

    if (isWindowOpen())
    {
        window->content.setDeviceNames (names);
        // Moves the events away, so this must stay after the log has been written.
        window->content.addEvents (std::move (taken.events), taken.lost);
        window->content.setCounters (TrafficCounters::from (traffic.getSent(), receiver.getStatistics()));
    }
}

void TrafficMonitor::timerCallback()
{
    update();
}

// The same key opens and closes the window. Opening also brings it to the front and gives its
// table the keyboard focus.
void TrafficMonitor::shortcutPressed()
{
    if (isWindowOpen())
        closeWindow();
    else
        showWindow();
}
