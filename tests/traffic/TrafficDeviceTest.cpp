// The traffic window's device column and its filter by device.

#include "TestHelpers.h"
#include "traffic/TrafficMonitor.h"

#include <gtest/gtest.h>

namespace
{
    using Direction = TrafficEvent::Direction;

    // An event with one float argument. All events share the port 9003, so the address alone tells
    // one device from another.
    TrafficEvent message (Direction direction, const juce::String& peer, const juce::String& name)
    {
        juce::OSCMessage m { juce::OSCAddressPattern ("/quorvel/" + name) };
        m.addArgument (juce::OSCArgument (1.0f));
        return TrafficEvent::forMessage (direction, peer, 9003, m);
    }

    // An open traffic window on a recorder that the test fills by hand, with no network traffic.
    // The window asks for its devices through listDevices, so a test changes the list by editing
    // devices and calling update().
    struct Watched
    {
        Watched()
        {
            // Set before the window opens, so the list is there from its first update. The window
            // has to be open before a test records, as the recorder keeps nothing for a closed
            // window.
            monitor.listDevices = [this] { return devices; };
            monitor.showWindow();
        }

        ~Watched() { monitor.window->setVisible (false); }

        TrafficComponent& view() { return monitor.window->content; }

        // "device address" of each shown row.
        juce::StringArray shown()
        {
            juce::StringArray lines;

            for (int i = 0; i < view().rows.getNumShown(); ++i)
                lines.add (view().getCellTooltip (i, TrafficComponent::deviceColumn) + " "
                           + view().rows.getShown (i).address.fromLastOccurrenceOf ("/", false, false));

            return lines;
        }

        // The notification is synchronous, so the rows are already filtered on return. A name that
        // is not in the box leaves the choice as it was.
        void pickDevice (const juce::String& name)
        {
            auto& box = view().deviceFilterBox;

            for (int i = 0; i < box.getNumItems(); ++i)
                if (box.getItemText (i) == name)
                    box.setSelectedItemIndex (i, juce::sendNotificationSync);
        }

        // The recorder and the receiver stand before the monitor, which refers to both and so must
        // be destroyed first.
        std::vector<std::pair<juce::String, juce::String>> devices { { "127.0.0.2", "lectern" }, { "127.0.0.3", "chair" } };
        TrafficRecorder recorder;
        OSCDatagramReceiver receiver;
        TrafficMonitor monitor { recorder, receiver };
    };
} // namespace

TEST (TrafficDevices, EachRowNamesItsDeviceAndTheFilterKeepsOneDevice)
{
    Watched w;
    w.recorder.record (message (Direction::toDevice, "127.0.0.2", "StatesUpdateRequest"));
    w.recorder.record (message (Direction::fromDevice, "127.0.0.3", "DenoiserStrength"));
    w.recorder.record (message (Direction::dropped, "127.0.0.250", "SpeechDetected"));
    w.recorder.record (message (Direction::fromDevice, "127.0.0.2", "LowCutFrequencyInHz"));
    // Called directly, so the rows can be checked without waiting for the periodic update.
    w.monitor.update();

    // A sender that is no device's has no name.
    EXPECT_EQ (w.shown(), juce::StringArray ({ "lectern StatesUpdateRequest", "chair DenoiserStrength", " SpeechDetected",
                                               "lectern LowCutFrequencyInHz" }));

    auto& box = w.view().deviceFilterBox;
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "All devices");
    EXPECT_EQ (box.getText(), "All devices");
    EXPECT_EQ (box.getTitle(), "Filter by device");

    w.pickDevice ("lectern");
    EXPECT_EQ (w.shown(), juce::StringArray ({ "lectern StatesUpdateRequest", "lectern LowCutFrequencyInHz" }));

    // It goes on filtering what comes later, together with the address filter.
    w.recorder.record (message (Direction::toDevice, "127.0.0.3", "DenoiserStrength"));
    w.recorder.record (message (Direction::toDevice, "127.0.0.2", "DenoiserStrength"));
    w.monitor.update();
    w.view().filterEditor.setText ("denoiser", true);
    // The text filter takes effect a little later, hence the wait. Of the three DenoiserStrength
    // rows, one is the lectern's.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return w.shown() == juce::StringArray ({ "lectern DenoiserStrength" }); }));
    w.view().filterEditor.setText ({}, true);

    // The device leaves the list: every row is shown again.
    w.devices.erase (w.devices.begin());
    w.monitor.update();
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getText(), "All devices");
    // Four rows from the first round and two from the second. The wait also covers the text filter
    // that was just emptied.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return w.view().rows.getNumShown() == 6; }));
}
