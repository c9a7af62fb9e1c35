#pragma once

#include "access/TitledComboBox.h"
#include "access/TitledLabel.h"
#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "look/CompactTextLaF.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "link/LinkStatusText.h"
#include "shown/ShownDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The strip where the user sets up the link: device address and port, the
// connect button with the link status, and the computer's own address and port.
// The panel connects nothing itself; the main component listens to connectButton.
class ConnectionPanel : public juce::Component,
                        public juce::ComboBox::Listener,
                        public juce::Button::Listener,
                        public juce::Label::Listener
{
public:
    ConnectionPanel (ShownDevice& oscInterface, juce::ValueTree& guiComponents);
    ~ConnectionPanel() override;

    void resized() override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;

    // 0 disconnected, 1 connecting, 2 connected, 3 device not reachable (also
    // while reconnecting by itself), 4 anything else.
    int getConnectionStatusId() const;

    // 0 shows "Connect", 1 shows "Disconnect"; other values change nothing.
    void setConnectButtonState (int state);

    // The address the link was opened to, or empty while there is no link.
    // The device address field reads differently while it holds another one.
    void setLinkedAddress (const juce::String& address);

    // Rebuilds the computer address list: "Refresh" (id 1), then every IPv4
    // address of this computer except 127.0.0.1, with ids from 2 upwards.
    void refreshComputerIpAddresses();

    // SUCCESS for a dotted IPv4 address, optionally followed by "/" and a
    // prefix length 0 to 32 when allowCidr is set; otherwise the code to show.
    static ErrorCode isValidIpAddress (juce::String ipAddress, bool allowCidr);

    TitledComboBox computerIpComboBox;
    TitledLabel quorvelIpLabel;
    juce::Label quorvelPortLabel;
    juce::Label computerPortLabel;
    juce::Label quorvelPortCaption;
    juce::Label computerPortCaption;
    TitledLabel statusLabel;
    const juce::String& statusConnectedText { LinkStatusText::connected };
    const juce::String& statusConnectingText { LinkStatusText::connecting };
    const juce::String& statusDisconnectedText { LinkStatusText::disconnected };
    const juce::String& statusUnreachableText { LinkStatusText::unreachable };
    // The device is not reachable and "Reconnect automatically" is ticked: the
    // program keeps asking for it. Counts as not reachable (status id 3).
    const juce::String& statusReconnectingText { LinkStatusText::reconnecting };
    juce::Label quorvelTitleLabel;
    juce::Label computerTitleLabel;
    juce::TextButton connectButton;
    juce::TextButton setStaticIpButton;
    // Off unless the user asks for it: while the device cannot be reached, the
    // main component keeps asking for it and brings the link back when it answers.
    juce::ToggleButton autoReconnectToggle { "Reconnect automatically" };
    CompactTextLaF autoReconnectLook; // its room is small: one line where it fits, else two
    std::unique_ptr<CustomAlertWindow> staticIpAlertWindow;

    // A new static address can lock the user out of the device, so it is asked
    // for before it is sent: "Set" sends, "Cancel" (also Escape and Enter) does not.
    std::unique_ptr<CustomAlertWindow> staticIpConfirmWindow;
    ShownDevice& oscInterface;
    juce::ValueTree& guiComponents;
    ErrorHandler errorHandler;
    GuiColours colours;
    GuiSizes sizes;

    // Told the address (as sent) once "Set As Static IP" reached the device.
    std::function<void (const juce::String& address)> onStaticIpSet;

    // Where the computer's addresses come from; replaceable so the list can be checked.
    std::function<juce::Array<juce::IPAddress>()> getHostAddresses { [] { return juce::IPAddress::getAllAddresses (false); } };

private:
    void askBeforeSettingStaticAddress();
    void setStaticAddress();
    void showAddressFieldState();

    juce::String linkedAddress;   // canonical dotted form, empty without a link
    juce::String addressToConfirm; // the address the open question is about

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionPanel)
};
