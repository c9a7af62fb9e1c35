#pragma once

#include "alerts/ErrorHandler.h"
#include "link/DeviceLink.h"

#include <juce_data_structures/juce_data_structures.h>

// The device the main window shows, as the panels see it: one stable object
// whose sends go to that device's link and whose send errors show in one error
// window, as the OSC interface's own did. The two trees are handles on the
// shown device's trees, so a panel that writes a handle writes the shown
// device's tree. The window learns of tree changes from the link's events
// (forwarded here), after the link has done its part. Showing another device
// sends nothing.
class ShownDevice : private DeviceLink::Listener
{
public:
    explicit ShownDevice (DeviceLink& linkToShow);
    ~ShownDevice() override;

    // Shows another device: the handles move to its trees, and its events
    // reach the listeners from now on.
    void show (DeviceLink& linkToShow);

    DeviceLink& link() const noexcept { return *shown; }
    OSCInterface& osc() const noexcept { return shown->oscInterface; }

    // Events of the shown device (after this object has shown its send errors).
    void addListener (DeviceLink::Listener* listener) { listeners.add (listener); }
    void removeListener (DeviceLink::Listener* listener) { listeners.remove (listener); }

    // The link is up (both directions open, and the device not found silent).
    bool isConnected() const noexcept { return shown->isUp(); }
    bool bothDirectionsOpen() const noexcept { return osc().senderPort != -1 && osc().receiverPort != -1; }

    // Each returns true when an error was shown, false on success.
    bool sendOscMessage (juce::String name) { return osc().sendOscMessage (std::move (name)); }
    bool sendOscMessage (juce::String name, float value) { return osc().sendOscMessage (std::move (name), value); }
    bool sendOscMessage (juce::String name, int value) { return osc().sendOscMessage (std::move (name), value); }
    bool sendOscMessage (juce::String name, juce::String value) { return osc().sendOscMessage (std::move (name), std::move (value)); }
    bool sendLevelSwitchRequest (int value) { return shown->sendLevelSwitchRequest (value); }

    void sendSingleValueTreePropertyAsOscMessage (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        osc().sendSingleValueTreePropertyAsOscMessage (tree, id);
    }

    void sendValueTreePropertiesAsOscMessages (const juce::ValueTree& tree)
    {
        osc().sendValueTreePropertiesAsOscMessages (tree);
    }

    UserChangeGuard& userChanges() const noexcept { return osc().userChanges; }

    // The address the shown device's sender was opened with (canonical), or empty.
    const juce::String& getDeviceAddress() const noexcept { return osc().getDeviceAddress(); }

    juce::ValueTree quorvelStates; // the shown device's device state tree
    juce::ValueTree guiComponents; // the settings staged for the shown device
    ErrorHandler errorHandler;     // what the shown device's link could not send

private:
    void linkStatusChanged (DeviceLink&) override;
    void linkCameUp (DeviceLink&, bool wasRequestPending) override;
    void linkHeartbeatTicked (DeviceLink&) override;
    void linkErrorReported (DeviceLink&, ErrorCode code, bool byItself) override;
    void linkLevelModeApplied (DeviceLink&, bool lineLevel, bool changedFromKnown) override;
    void linkLevelRequestChanged (DeviceLink&) override;
    void linkSettingRefused (DeviceLink&) override;
    void linkTreeChanged (DeviceLink&, juce::ValueTree& tree, const juce::Identifier& property) override;

    DeviceLink* shown = nullptr;
    juce::ListenerList<DeviceLink::Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShownDevice)
};
