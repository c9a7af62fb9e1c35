#pragma once

#include "access/KeyboardAccess.h"
#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "connection/ConnectionPanel.h"
#include "devices/DevicesWindow.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "panels/EffectBypassPanel.h"
#include "panels/LiveFeaturesPanel.h"
#include "panels/QuorvelControlFooter.h"
#include "panels/StaticFeaturesPanel.h"
#include "presets/PresetManager.h"
#include "presets/QuorvelControlHeader.h"
#include "link/DeviceFleet.h"
#include "remote/RemoteControl.h"
#include "shown/ShownDevice.h"
#include "traffic/TrafficMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>

// Addresses for this run only (the command line's): they take the place of
// the saved ones and are not saved in their turn, unless the user changes them.
struct MainComponentRunAddresses
{
    juce::String quorvelIp, computerIp; // empty: the saved address
    juce::StringArray moreDevices;      // further devices, one per address, for this run

    // The remote control: the port and the Apply permission for this run,
    // the listen address and the allowed clients saved.
    int remotePort = -1; // -1: the saved port
    juce::String remoteAddress {};
    juce::StringArray remoteAllow {};
    bool remoteAllowApply = false;
};

// The main window's content and the owner of everything else. It owns the
// devices (each with its own link, which connects, watches and sends), lays the
// panels out in one column, shows one device at a time, keeps addresses and
// warnings across runs, and turns every change of the shown device's two state
// trees into screen updates. Showing another device sends nothing.
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::ValueTree::Listener,
                      public juce::MultiTimer,
                      private juce::Label::Listener,
                      private DeviceLink::Listener,
                      private DeviceFleet::Listener
{
public:
    using RunAddresses = MainComponentRunAddresses;

    explicit MainComponent (juce::PropertiesFile& settingsFile, RunAddresses runAddressesToUse = {});
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void timerCallback (int timerID) override;

    // Tab walks the controls in reading order.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // Connects the shown device when its receiving direction is closed, disconnects it otherwise.
    void handleConnectionButtonAndLabelOnClick();

    // Clicks Connect for the shown device and then connects every other one
    // (their errors stay with their links); after the click is delivered.
    void connectEveryDevice();

    // The device the window shows, and showing another one: every control,
    // LED, range and pending level switch is drawn again from that device's
    // own state. Nothing is sent to any device.
    int getShownDeviceIndex() const;
    DeviceLink& shownLink() const noexcept { return shownDevice.link(); }
    OSCInterface& oscInterface() const noexcept { return shownDevice.osc(); }
    void showDevice (int index);

    // "quorvelControl", and with more than one device "quorvelControl — <name>".
    juce::String getWindowTitle() const;

    static constexpr int hardwareGainTimerId = 1;
    static constexpr int hardwareGainPeriodMs = 4000;
    static constexpr int noticeTimerId = 3;      // polls until the window has the focus, then shows the notice
    static constexpr int noticePollMs = 50;
    static constexpr int noticeLongestWaitMs = 3000;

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
    juce::Label connectionRequiredLabel;
    bool dontShowNetworkSecurityDisclaimerAgain = false;
    juce::PropertiesFile& settings;
    KeyboardAccess keyboardAccess { *this };

    // The traffic window (Ctrl+T, or the button in the footer's row) and the OSC log.
    TrafficMonitor trafficMonitor { fleet.traffic, fleet.receiver };
    juce::TextButton trafficButton { "Traffic" };
    static constexpr int trafficButtonWidth = 70;

    // The list of devices (Ctrl+D, or the button left of the title; the row
    // beside it keeps room for three small buttons).
    juce::TextButton devicesButton { "Devices" };
    DevicesWindowControl devicesWindow { fleet, presetManager };
    static constexpr int devicesButtonWidth = 70;

    // The remote control for show-control software (off unless asked for).
    // The Devices window opens, closes and changes it here; the settings are saved.
    RemoteControl remoteControl { fleet, &fleet.traffic };
    RemoteControl::OpenResult setRemoteControlSettings (const RemoteControl::Settings& newSettings);
    std::unique_ptr<CustomAlertWindow> remoteControlAlert; // why the remote control stays closed

    void parentHierarchyChanged() override;

private:
    void restoreSettings();
    void wireDevicesWindow();
    void restoreDevices();
    void startRemoteControl();
    void openRemoteControl (const RemoteControl::Settings& remoteSettings);
    void storeSettings();

    void showNetworkNoticeOnceWindowHasFocus();
    void setStatus (const juce::String& text, juce::Colour colour);
    void showLinkStatus();
    void updateWindowTitle();
    void followReconnectBox (DeviceLink& link);

    // What the shown device's link tells.
    void linkStatusChanged (DeviceLink&) override;
    void linkCameUp (DeviceLink&, bool wasRequestPending) override;
    void linkHeartbeatTicked (DeviceLink&) override;
    void linkLevelModeApplied (DeviceLink&, bool lineLevel, bool changedFromKnown) override;
    void linkTreeChanged (DeviceLink&, juce::ValueTree& tree, const juce::Identifier& property) override;

    // The list of devices.
    void fleetDeviceAdded (int index) override;
    void fleetDeviceRemoving (int index) override;
    void fleetDeviceRemoved (int index) override;
    void fleetDeviceChanged (int index) override;

    // The device address field follows into the shown device's link.
    void labelTextChanged (juce::Label* label) override;

    void dispatchDeviceState (const juce::Identifier& property);
    void dispatchGuiState (const juce::Identifier& property);
    void applyBypassRule (const juce::Identifier& property);
    void showLevelMode (bool lineLevelModeActive);
    void redrawFromDeviceState();
    void redrawEverything();
    void showEqualiserBands();
    void showStaticFeatureStates();
    void repaintLeds();

    struct LedLook
    {
        bool lit = false, ring = false;
        juce::Colour colour;

        bool operator== (const LedLook& other) const { return lit == other.lit && ring == other.ring && colour == other.colour; }
    };

    static constexpr size_t numDispatchedLeds = 7;
    std::array<CustomLed*, numDispatchedLeds> dispatchedLeds();
    std::array<LedLook, numDispatchedLeds> ledLooks();
    void repaintLedsChangedSince (const std::array<LedLook, numDispatchedLeds>& before);
    juce::uint32 noticeWaitStart = 0;
    const RunAddresses runAddresses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
