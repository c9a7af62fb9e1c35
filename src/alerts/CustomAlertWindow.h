#pragma once

#include "access/FocusRing.h"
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

    // Shows the window, or brings it to the front with keyboard focus when it
    // is already open (a second request must not leave it behind the main window).
    void showOrBringToFront();

    void visibilityChanged() override;
    void userTriedToCloseWindow() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Enter presses the default button (or the focused one), Space the focused
    // one, Escape "Cancel" where there is one and otherwise the default button.
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

    // "Ok" (or what the owner named it), the window's only or first choice.
    juce::Button& getDefaultButton() noexcept { return okButton; }

    const CustomAlertWindowType windowType;
    juce::TextButton cancelButton;
    juce::TextButton okButton;
    juce::TextButton okDontShowAgainButton;
    juce::Label messageLabel;
    GuiColours colours;
    juce::String message;
    bool isWaiting = false;
    FocusRing focusRing { *this };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAlertWindow)
};
