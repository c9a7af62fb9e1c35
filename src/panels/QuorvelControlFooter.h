#pragma once

#include "access/LevelModeSwitch.h"
#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "common/OneShotTimer.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "look/ToggleButtonSliderLaf.h"
#include "shown/ShownDevice.h"
#include "shown/ShownStateView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The bottom strip: versions, the mic/line level switch and "Enable All Warnings".
// The device cannot change its level mode while it runs, so the switch only asks
// for the other mode at its next reboot, after a warning about the hardware.
class QuorvelControlFooter : public juce::Component,
                             public juce::Button::Listener,
                             public ShownStateView
{
public:
    explicit QuorvelControlFooter (ShownDevice& oscInterface);
    ~QuorvelControlFooter() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Requests (true) or withdraws (false) the switch at the next reboot; always sends.
    void shouldSwitchLineLevelMode (bool request);

    // The link has come up (again) and has withdrawn the request: a request must
    // not outlive a reconnection. One that was pending is named once, on its
    // side of the switch, for a while. Sends nothing.
    void withdrawRequestOnLinkUp (bool wasPending);

    // The device's current level mode, as it reports it.
    void setLineLevelModeIndicator (bool isLineLevelModeActive);

    void setVersionText (const juce::String& text);

    // Shows a device's mode and request as they are, when another device is shown; sends nothing.
    void showLevelState (bool isLineLevelModeActive, bool requested);

    // The labels and the switch for a pending request (true) or none (false); sends nothing.
    void showRequest (bool request);

    // The shown device's state: its version, its level mode and request.
    std::vector<juce::Identifier> deviceStateProperties() const override;
    void showDeviceState (const juce::Identifier& property) override;
    void shownDeviceLeaving() override;
    void showWholeDevice() override;
    void linkCameUp (DeviceLink&, bool wasRequestPending) override;
    void linkLevelModeApplied (DeviceLink&, bool lineLevel, bool changedFromKnown) override;
    void linkSettingRefused (DeviceLink&) override;

    // How long the warning reads "Please wait..." after a confirmed switch.
    static constexpr int waitAfterRequestMs = 5000;

    // How long a withdrawn request is named after a reconnection.
    static constexpr int withdrawalNoticeMs = 10000;
    static const juce::String withdrawalNoticeText;

    bool isShowingWithdrawalNotice() const { return withdrawalNotice.isPending(); }

    // How long the footer names a setting the device did not take, and the words.
    static constexpr int refusalNoticeMs = 15000;
    static juce::String refusalText (const DeviceLink::Refusal& refusal);

    // The right end of the room for the notice, left of the buttons laid over the footer.
    void setNoticeRightEdge (int x);

    juce::Label versionLabel;
    LevelModeSwitch levelModeToggle;
    ToggleButtonSliderLaf levelModeLookAndFeel;
    juce::TextButton enableAllWarningsButton;
    juce::Label lineLevelLabel;
    juce::Label micLevelLabel;
    juce::Label refusalLabel;
    bool lineLevelModeActive = false;
    std::unique_ptr<CustomAlertWindow> levelModeAlertWindow;
    ShownDevice& oscInterface;
    ErrorHandler errorHandler;
    GuiSizes sizes;
    GuiColours colours;

private:
    void showIdleLabels();

    // Ends the "Please wait..." of the warning; a second confirmation starts the wait again.
    OneShotTimer waitTimer { [this] { levelModeAlertWindow->setWaiting (false, true); } };

    // Ends the notice of a withdrawn request; the mode that request asked for.
    OneShotTimer withdrawalNotice { [this] { showIdleLabels(); } };
    bool withdrawnRequestWasLineLevel = false;

    void showRefusal();
    void placeRefusal();
    OneShotTimer refusalNotice { [this] { refusalLabel.setVisible (false); } };
    int noticeRightEdge = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelControlFooter)
};
