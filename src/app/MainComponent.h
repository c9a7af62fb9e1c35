#pragma once

#include "access/KeyboardAccess.h"
#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "app/RemoteControlSetup.h"
#include "app/SavedSettings.h"
#include "connection/ConnectionController.h"
#include "connection/ConnectionPanel.h"
#include "devices/DevicesWindow.h"
#include "link/DeviceFleet.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "panels/EffectBypassPanel.h"
#include "panels/LiveFeaturesPanel.h"
#include "panels/QuorvelControlFooter.h"
#include "panels/StaticFeaturesPanel.h"
#include "presets/PresetManager.h"
#include "presets/QuorvelControlHeader.h"
#include "remote/RemoteControl.h"
#include "shown/ShownDevice.h"
#include "shown/ShownStateRouter.h"
#include "traffic/TrafficMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The main window's content and the owner of everything else: the devices
// (each with its own link, which connects, watches and sends), the panels in
// one column, each showing the shown device's state itself, the traffic and
// Devices windows and the remote control. Showing another device sends nothing.
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::MultiTimer,
                      private DeviceFleet::Listener
{
public:
    using RunAddresses = ::RunAddresses;

    explicit MainComponent (juce::PropertiesFile& settingsFile, RunAddresses runAddresses = {});
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback (int timerID) override;
    void parentHierarchyChanged() override;

    // Tab walks the controls in reading order.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // Connects the shown device when its receiving direction is closed, disconnects it otherwise.
    void handleConnectionButtonAndLabelOnClick() { connection->toggleShownConnection(); }

    // Clicks Connect for the shown device and then connects every other one.
    void connectEveryDevice() { connection->connectEveryDevice(); }

    // The device the window shows, and showing another one: every control,
    // LED, range and pending level switch is drawn again from that device's
    // own state. Nothing is sent to any device.
    int getShownDeviceIndex() const;
    DeviceLink& shownLink() const noexcept { return shownDevice.link(); }
    OSCInterface& oscInterface() const noexcept { return shownDevice.osc(); }
    void showDevice (int index);

    // "quorvelControl", and with more than one device "quorvelControl — <name>".
    juce::String getWindowTitle() const;

    // Saves the remote control's new settings and opens it with them.
    RemoteControl::OpenResult setRemoteControlSettings (const RemoteControl::Settings& newSettings);

    static constexpr int hardwareGainTimerId = 1;
    static constexpr int hardwareGainPeriodMs = 4000;
    static constexpr int noticeTimerId = 3;      // polls until the window has the focus, then shows the notice
    static constexpr int noticePollMs = 50;
    static constexpr int noticeLongestWaitMs = 3000;

    static constexpr int trafficButtonWidth = 70;
    static constexpr int devicesButtonWidth = 70;

    SavedSettings savedSettings;
    ErrorHandler errorHandler;
    DeviceFleet fleet;
    ShownDevice shownDevice { fleet.getLink (0) };
    std::array<juce::Line<float>, 4> separatorLines;
    GuiColours colours;
    std::unique_ptr<CustomAlertWindow> networkSecurityAlert;
    juce::ValueTree& quorvelStates; // the shown device's trees (handles that follow it)
    juce::ValueTree& guiComponents;
    GuiSizes sizes;
    PresetManager presetManager;
    QuorvelControlHeader header;
    ConnectionPanel connectionPanel;
    EffectBypassPanel effectBypassPanel;
    LiveFeaturesPanel liveFeaturesPanel;
    StaticFeaturesPanel staticFeaturesPanel;
    QuorvelControlFooter footer;
    juce::Label connectionRequiredLabel; // the cover over the controls while there is no link
    bool dontShowNetworkSecurityDisclaimerAgain = false;
    KeyboardAccess keyboardAccess { *this };

    // The traffic window (Ctrl+T, or the button in the footer's row) and the OSC log.
    TrafficMonitor trafficMonitor { fleet.traffic, fleet.receiver };
    juce::TextButton trafficButton { "Traffic" };

    // The list of devices (Ctrl+D, or the button left of the title).
    juce::TextButton devicesButton { "Devices" };
    DevicesWindowControl devicesWindow { fleet, presetManager };

    // The remote control for show-control software (off unless asked for).
    RemoteControl remoteControl { fleet, &fleet.traffic };
    RemoteControlSetup remoteSetup { remoteControl, savedSettings };

    // What the connection panel does for the shown device, and the router
    // that hands each panel the shown device's state it shows. Made once the
    // saved devices are in the list: restoring them is no one's news.
    std::unique_ptr<ConnectionController> connection;
    std::unique_ptr<ShownStateRouter> router;

private:
    void restoreSettings();
    void storeSettings();
    void setUpCover();
    void wireButtons();
    void wireDevicesWindow();
    void wireRemoteControl();

    void showNetworkNoticeOnceWindowHasFocus();
    void updateWindowTitle();

    void fleetDeviceAdded (int index) override;
    void fleetDeviceRemoving (int index) override;
    void fleetDeviceRemoved (int index) override;
    void fleetDeviceChanged (int index) override;

    juce::uint32 noticeWaitStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
