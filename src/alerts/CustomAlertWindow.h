#pragma once

#include "access/FocusRing.h"
#include "look/CompactTextLaF.h"
#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

enum CustomAlertWindowType
{
    ERROR_OK = 0,
    INFO_OK = 1,
    OK_CANCEL = 2,
    OK_DONT_SHOW_AGAIN = 3,
    OK_CANCEL_DONT_SHOW_AGAIN = 4
};

// The program's only message box: a non-modal, always-on-top window of its own.
// It hides itself on any button click; owners listen to the buttons for the meaning.
class CustomAlertWindow : public juce::Component,
                          public juce::Button::Listener
{
public:
    // Desktop style of every alert window: task-bar entry, temporary, drop shadow.
    static constexpr int desktopStyleFlags = 0x103;

    explicit CustomAlertWindow (CustomAlertWindowType type);
    ~CustomAlertWindow() override;

    void setMessage (const juce::String& newMessage);
    void setWaiting (bool waiting, bool hide);

    // Shows the window, or brings it to the front when it is already open (a
    // second request must not leave it behind the main window). It takes the
    // keyboard focus unless the program raised it on its own (ScopedUnprompted).
    void showOrBringToFront();

    // While one lives, alerts that are shown take no keyboard focus: the program
    // raised them on its own (a heartbeat, a device message, a delayed send),
    // and the user may be typing elsewhere. Message thread only.
    struct ScopedUnprompted
    {
        ScopedUnprompted() noexcept { ++unpromptedDepth; }
        ~ScopedUnprompted() noexcept { --unpromptedDepth; }
    };

    static bool isUnprompted() noexcept { return unpromptedDepth > 0; }

    // An alert the user's own action opened holds the keyboard: until it closes,
    // no key reaches the window it was opened from, even after a click there
    // (the mouse still works there; the alert is not modal).
    bool isHoldingKeyboard() const noexcept { return holdsKeyboard; }

    void setVisible (bool shouldBeVisible) override;
    void visibilityChanged() override;
    void userTriedToCloseWindow() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Enter presses the default button (or the focused one), Space the focused
    // one, Escape "Cancel" where there is one and otherwise the default button.
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

    // The button Enter presses and the focus starts on: "Ok" (or what the owner
    // named it), unless the owner makes the safe answer the default.
    juce::Button& getDefaultButton() noexcept { return *defaultButton; }
    void setDefaultButton (juce::TextButton& button) noexcept { defaultButton = &button; }

    const CustomAlertWindowType windowType;
    CompactTextLaF buttonLook; // long answers ("Understood, do not show this again") stay readable
    juce::TextButton cancelButton;
    juce::TextButton okButton;
    juce::TextButton okDontShowAgainButton;
    juce::Label messageLabel;
    GuiColours colours;
    juce::String message;
    bool isWaiting = false;
    FocusRing focusRing { *this };

    // The window the keyboard is kept from while this alert holds it.
    juce::Component* getWindowBehind() const noexcept { return windowBehind.getComponent(); }

private:
    void centreOverMainWindow();
    void takeKeyboard();
    void releaseKeyboard();

    juce::TextButton* defaultButton = &okButton;
    bool holdsKeyboard = false;
    juce::Component::SafePointer<juce::Component> windowBehind;

    static int unpromptedDepth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAlertWindow)
};
