#pragma once

#include "access/KeyboardAccess.h"
#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "connection/ConnectionPanel.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "panels/EffectBypassPanel.h"
#include "panels/LiveFeaturesPanel.h"
#include "panels/QuorvelControlFooter.h"
#include "panels/StaticFeaturesPanel.h"
#include "presets/PresetManager.h"
#include "presets/QuorvelControlHeader.h"
#include "state/OSCInterface.h"
#include "traffic/TrafficMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>

// The main window's content and the owner of everything else. It lays the
// panels out in one column, keeps addresses and warnings across runs, runs the
// connect procedure and the link heartbeat, and turns every change of the two
// state trees into screen updates and, for live settings, messages to the device.
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::ValueTree::Listener,
                      public juce::MultiTimer
{
public:
    // Addresses for this run only (the command line's): they take the place of
    // the saved ones and are not saved in their turn, unless the user changes them.
    struct RunAddresses
    {
        juce::String quorvelIp, computerIp; // empty: the saved address
    };

    explicit MainComponent (juce::PropertiesFile& settingsFile, RunAddresses runAddressesToUse = {});
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void timerCallback (int timerID) override;

    // Tab walks the controls in reading order.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // Connects when the receiving direction is closed, disconnects otherwise.
    void handleConnectionButtonAndLabelOnClick();

    static constexpr int heartbeatTimerId = 0;
    static constexpr int hardwareGainTimerId = 1;
    static constexpr int answerWindowTimerId = 2; // one-shot: the check 400 ms after a heartbeat tick
    static constexpr int heartbeatPeriodMs = 1200;
    static constexpr int answerWindowMs = 400;
    static constexpr int hardwareGainPeriodMs = 4000;
    static constexpr int noticeTimerId = 3;      // polls until the window has the focus, then shows the notice
    static constexpr int noticePollMs = 50;
    static constexpr int noticeLongestWaitMs = 3000;

    ErrorHandler errorHandler;
    OSCInterface oscInterface;
    std::array<juce::Line<float>, 4> separatorLines;
    GuiColours colours;
    std::unique_ptr<CustomAlertWindow> networkSecurityAlert;
    juce::ValueTree& quorvelStates;
    juce::ValueTree guiComponents;
    GuiSizes sizes;
    PresetManager presetManager;
    QuorvelControlHeader header;
    ConnectionPanel connectionPanel;
    EffectBypassPanel effectBypassPanel;
    LiveFeaturesPanel liveFeaturesPanel;
    StaticFeaturesPanel staticFeaturesPanel;
    QuorvelControlFooter footer;
    juce::Label connectionRequiredLabel;
    int heartbeatCounter = 0;
    bool dontShowNetworkSecurityDisclaimerAgain = false;
    juce::PropertiesFile& settings;
    KeyboardAccess keyboardAccess { *this };

    // The traffic window (Ctrl+T, or the button in the footer's row) and the OSC log.
    TrafficMonitor trafficMonitor { oscInterface };
    juce::TextButton trafficButton { "Traffic" };
    static constexpr int trafficButtonWidth = 70;

private:
    void restoreSettings();
    void storeSettings();

    void connect();
    void disconnect();
    void heartbeatTick();
    void heartbeatCheck();
    bool isRetryingLink() const;
    void showSilentDeviceStatus();
    void showNetworkNoticeOnceWindowHasFocus();
    void setStatus (const juce::String& text, juce::Colour colour);

    void dispatchDeviceState (const juce::Identifier& property);
    void dispatchGuiState (const juce::Identifier& property);
    void applyBypassRule (const juce::Identifier& property);
    void applyLevelMode (bool lineLevelModeActive, bool modeChanged);
    void redrawFromDeviceState();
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

    // The level mode the screen was last switched to; unknown again at each connect.
    std::optional<bool> appliedLineLevelMode;

    // Link state of the connect procedure and heartbeat, beside the OSC
    // interface's ports and flags: the heartbeat found the device silent while
    // both directions stayed open. Cleared when the device answers again or
    // the link is closed. With "Reconnect automatically" ticked, the program
    // is then retrying.
    bool deviceSilent = false;
    juce::uint32 noticeWaitStart = 0;
    const RunAddresses runAddresses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
