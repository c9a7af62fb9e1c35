#pragma once

#include "alerts/ErrorHandler.h"
#include "connection/ConnectionPanel.h"
#include "link/DeviceFleet.h"
#include "shown/ShownStateView.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the connection panel does for the shown device: connects and
// disconnects it, edits its address in the list of devices, follows its
// "Reconnect automatically" box, and shows its link's status on the panel and
// on the cover over the controls.
class ConnectionController : public ShownStateView,
                             private juce::Button::Listener,
                             private juce::Label::Listener,
                             private DeviceFleet::Listener
{
public:
    ConnectionController (ConnectionPanel& panelToUse, ShownDevice& shownDeviceToUse, DeviceFleet& fleetToUse,
                          juce::Component& coverToUse, ErrorHandler& errorsToUse);
    ~ConnectionController() override;

    // Connects the shown device when its receiving direction is closed, disconnects it otherwise.
    void toggleShownConnection();

    // Clicks Connect for the shown device and then connects every other one
    // (their errors stay with their links); after the click is delivered.
    void connectEveryDevice();

    // The list's devices use the panel's computer address and ports.
    void useConnectionSettings();

    // The panel as the settings left it: the shown device's address (checked
    // as if typed, once the window is up, when checkAddress is set), the
    // computer's address and the reconnect box.
    void restore (const juce::String& computerIp, bool checkAddress);

    // The shown device's state.
    std::vector<juce::Identifier> stagedProperties() const override;
    void showStagedState (const juce::Identifier& property) override;
    void shownDeviceLeaving() override;
    void showWholeDevice() override;
    void linkStatusChanged (DeviceLink&) override;

private:
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void fleetDeviceChanged (int index) override;

    void showLinkStatus();
    void setStatus (const juce::String& text, juce::Colour colour);
    void followReconnectBox();
    void letGoOfShownLink();
    int shownIndex() const;

    ConnectionPanel& panel;
    ShownDevice& shownDevice;
    DeviceFleet& fleet;
    juce::Component& cover;
    ErrorHandler& errors;
    GuiColours colours;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConnectionController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionController)
};
