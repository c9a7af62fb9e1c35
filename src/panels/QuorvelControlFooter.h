#pragma once

#include "access/LevelModeSwitch.h"
#include "alerts/CustomAlertWindow.h"
#include "alerts/ErrorHandler.h"
#include "common/OneShotTimer.h"
#include "look/GuiColours.h"
#include "look/GuiSizes.h"
#include "look/ToggleButtonSliderLaf.h"
#include "state/OSCInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The bottom strip: versions, the mic/line level switch and "Enable All Warnings".
// The device cannot change its level mode while it runs, so the switch only asks
// for the other mode at its next reboot, after a warning about the hardware.
class QuorvelControlFooter : public juce::Component,
                             public juce::Button::Listener
{
public:
    explicit QuorvelControlFooter (OSCInterface& oscInterface);
    ~QuorvelControlFooter() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Requests (true) or withdraws (false) the switch at the next reboot; always sends.
    void shouldSwitchLineLevelMode (bool request);

    // The link has come up (again): a request must not outlive a reconnection,
    // so it is withdrawn as shouldSwitchLineLevelMode (false) does. A request
    // that was pending is named once, on its side of the switch, for a while.
    void withdrawRequestOnLinkUp();

    // The device's current level mode, as it reports it.
    void setLineLevelModeIndicator (bool isLineLevelModeActive);

    void setVersionText (const juce::String& text);

    // How long the warning reads "Please wait..." after a confirmed switch.
    static constexpr int waitAfterRequestMs = 5000;

    // How long a withdrawn request is named after a reconnection.
    static constexpr int withdrawalNoticeMs = 10000;
    static const juce::String withdrawalNoticeText;

    bool isShowingWithdrawalNotice() const { return withdrawalNotice.isPending(); }

    juce::Label versionLabel;
    LevelModeSwitch levelModeToggle;
    ToggleButtonSliderLaf levelModeLookAndFeel;
    juce::TextButton enableAllWarningsButton;
    juce::Label lineLevelLabel;
    juce::Label micLevelLabel;
    bool lineLevelModeActive = false;
    std::unique_ptr<CustomAlertWindow> levelModeAlertWindow;
    OSCInterface& oscInterface;
    ErrorHandler errorHandler;
    GuiSizes sizes;
    GuiColours colours;

private:
    // The labels and the switch for a pending request (true) or none (false); sends nothing.
    void showRequest (bool request);
    void showIdleLabels();

    // Ends the "Please wait..." of the warning; a second confirmation starts the wait again.
    OneShotTimer waitTimer { [this] { levelModeAlertWindow->setWaiting (false, true); } };

    // Ends the notice of a withdrawn request; the mode that request asked for.
    OneShotTimer withdrawalNotice { [this] { showIdleLabels(); } };
    bool withdrawnRequestWasLineLevel = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelControlFooter)
};
