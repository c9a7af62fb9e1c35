#include "alerts/CustomAlertWindow.h"

int CustomAlertWindow::unpromptedDepth = 0;

namespace
{
    // Keeps the keyboard with the alerts that hold it: when the focus moves into
    // a window that such an alert was opened from (a click there, or a window
    // manager that focuses it late), the newest of them takes it back.
    class KeyboardHold : private juce::FocusChangeListener
    {
    public:
        static KeyboardHold& get()
        {
            static KeyboardHold hold;
            return hold;
        }

        void add (CustomAlertWindow& alert)
        {
            holders.removeAllInstancesOf (&alert);
            holders.add (&alert);
            juce::Desktop::getInstance().addFocusChangeListener (this);
        }

        void remove (CustomAlertWindow& alert)
        {
            holders.removeAllInstancesOf (&alert);

            if (holders.isEmpty())
                juce::Desktop::getInstance().removeFocusChangeListener (this);
        }

    private:
        void globalFocusChanged (juce::Component* focused) override
        {
            if (focused == nullptr)
                return;

            for (int i = holders.size(); --i >= 0;)
            {
                auto* alert = holders[i];

                if (! alert->isVisible())
                    continue;

                if (auto* behind = alert->getWindowBehind())
                    if (behind == focused || behind->isParentOf (focused))
                        alert->toFront (true);

                return;
            }
        }

        juce::Array<CustomAlertWindow*> holders;
    };
} // namespace

CustomAlertWindow::CustomAlertWindow (CustomAlertWindowType type)
    : windowType (type)
{
    // The window takes the focus when shown and hands it to its default button.
    setWantsKeyboardFocus (true);
    addChildComponent (focusRing);

    setSize (420, 200);
    centreWithSize (getWidth(), getHeight());

    auto setUpButton = [this] (juce::TextButton& button, const juce::String& text)
    {
        addAndMakeVisible (button);
        button.setButtonText (text);
        button.addListener (this);
        button.setColour (juce::TextButton::buttonColourId, colours.background);
        button.setLookAndFeel (&buttonLook);
    };

    setUpButton (cancelButton, "Cancel");
    setUpButton (okButton, "Ok");
    setUpButton (okDontShowAgainButton, "Ok, do not show again");

    addAndMakeVisible (messageLabel);
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    setMessage ("This could be your warning message.");

    switch (windowType)
    {
        case ERROR_OK:
        case INFO_OK:
            cancelButton.setVisible (false);
            okDontShowAgainButton.setVisible (false);
            break;
        case OK_CANCEL:
            okDontShowAgainButton.setVisible (false);
            break;
        case OK_DONT_SHOW_AGAIN:
            cancelButton.setVisible (false);
            break;
        case OK_CANCEL_DONT_SHOW_AGAIN:
            break;
    }
}

CustomAlertWindow::~CustomAlertWindow()
{
    releaseKeyboard();

    for (auto* button : { &cancelButton, &okButton, &okDontShowAgainButton })
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void CustomAlertWindow::setMessage (const juce::String& newMessage)
{
    message = newMessage;
    messageLabel.setText (newMessage, juce::dontSendNotification);
}

void CustomAlertWindow::setWaiting (bool waiting, bool hide)
{
    isWaiting = waiting;
    setVisible (! hide);

    messageLabel.setText (waiting ? juce::String ("Please wait...") : message, juce::dontSendNotification);

    for (auto* button : { &cancelButton, &okButton, &okDontShowAgainButton })
        button->setEnabled (! waiting);
}

void CustomAlertWindow::showOrBringToFront()
{
    if (! isVisible())
    {
        setVisible (true);
        return;
    }

    // Raised by the program: it stays where it is, on top of the main window, and
    // asks for nothing (the framework's raise would also ask for the focus).
    if (isUnprompted())
        return;

    takeKeyboard();
    toFront (true);
}

void CustomAlertWindow::setVisible (bool shouldBeVisible)
{
    // Placed before the window is mapped: moved after it, the window showed
    // for a moment where it was first put, and a click aimed at its button
    // could land beside it.
    if (shouldBeVisible && ! isVisible())
        centreOverMainWindow();

    juce::Component::setVisible (shouldBeVisible);
}

void CustomAlertWindow::centreOverMainWindow()
{
    // The main window is the first top-level window, wherever it is.
    if (juce::TopLevelWindow::getNumTopLevelWindows() > 0)
        if (auto* mainWindow = juce::TopLevelWindow::getTopLevelWindow (0))
            setCentrePosition (mainWindow->getScreenBounds().getCentre());
}

void CustomAlertWindow::visibilityChanged()
{
    if (! isVisible())
    {
        releaseKeyboard();
        return;
    }

    setAlwaysOnTop (true);

    // Mapped on top by the window system; the framework's raise would ask for the focus.
    if (isUnprompted())
        return;

    // A keyboard user answers without reaching for the mouse, and no key meant
    // for the answer may reach the window behind.
    takeKeyboard();
    toFront (true);
}

void CustomAlertWindow::takeKeyboard()
{
    if (! holdsKeyboard)
    {
        // The window the user was working in: where the focus is; the one behind
        // the alert that was just answered (its answer opened this one); else the main window.
        static juce::Component::SafePointer<juce::Component> lastWindowBehind;
        juce::Component* behind = nullptr;

        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        {
            auto* top = focused->getTopLevelComponent();

            if (auto* otherAlert = dynamic_cast<CustomAlertWindow*> (top))
                behind = otherAlert->getWindowBehind();
            else
                behind = top;
        }

        if (behind == nullptr)
            behind = lastWindowBehind.getComponent();

        if (behind == nullptr && juce::TopLevelWindow::getNumTopLevelWindows() > 0)
            behind = juce::TopLevelWindow::getTopLevelWindow (0);

        windowBehind = behind;
        lastWindowBehind = behind;
        holdsKeyboard = true;
    }

    KeyboardHold::get().add (*this);
}

void CustomAlertWindow::releaseKeyboard()
{
    if (! holdsKeyboard)
        return;

    holdsKeyboard = false;
    windowBehind = nullptr;
    KeyboardHold::get().remove (*this);
}

void CustomAlertWindow::focusGained (FocusChangeType)
{
    if (getDefaultButton().isShowing() && getDefaultButton().isEnabled())
        getDefaultButton().grabKeyboardFocus();
}

bool CustomAlertWindow::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (code == juce::KeyPress::tabKey)
    {
        FocusRing::setKeyboardFocusVisible (true);
        return false;
    }

    if (code == juce::KeyPress::returnKey)
    {
        getDefaultButton().triggerClick();
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        (cancelButton.isVisible() ? cancelButton : getDefaultButton()).triggerClick();
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        for (auto* button : { &cancelButton, &okButton, &okDontShowAgainButton })
            if (button->hasKeyboardFocus (false))
                button->triggerClick();

        return true;
    }

    return false;
}

void CustomAlertWindow::userTriedToCloseWindow()
{
    setVisible (false);
}

void CustomAlertWindow::buttonClicked (juce::Button* button)
{
    if ((button == &cancelButton || button == &okButton || button == &okDontShowAgainButton) && ! isWaiting)
        setVisible (false);
}

void CustomAlertWindow::resized()
{
    auto content = getLocalBounds();
    content.removeFromRight (20);
    content.removeFromLeft (20);
    content.removeFromTop (8);
    content.removeFromBottom (8);

    auto buttonRow = content.removeFromBottom (30);
    cancelButton.setBounds (buttonRow.removeFromLeft (110));
    okDontShowAgainButton.setBounds (buttonRow.removeFromRight (110));
    okButton.setBounds (buttonRow.getCentreX() - 55, buttonRow.getY(), 110, 30);

    content.removeFromLeft (130);
    messageLabel.setBounds (content);
}

void CustomAlertWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    auto iconArea = getLocalBounds();
    iconArea.removeFromRight (20);
    iconArea.removeFromLeft (20);
    iconArea.removeFromTop (50);
    iconArea.removeFromBottom (20);
    iconArea = iconArea.removeFromLeft (130);
    iconArea.removeFromRight (20);
    iconArea = iconArea.removeFromTop (70);

    const auto left = (float) iconArea.getX();
    const auto top = (float) iconArea.getY();
    const auto width = (float) iconArea.getWidth();
    const auto height = (float) iconArea.getHeight();
    const auto bottom = top + height;
    const auto step = height / 5.0f;
    const auto pitch = 8.0f + (width - 72.0f) / 8.0f;
    constexpr float barWidth = 8.0f;
    constexpr float cornerRadius = 5.0f;

    juce::Path bars, exclamationMark;

    auto addBar = [&] (juce::Path& path, int index, float barTop, float barHeight)
    {
        path.addRoundedRectangle (left + (float) index * pitch, barTop, barWidth, barHeight, cornerRadius);
    };

    for (int k = 1; k <= 4; ++k)
        addBar (bars, k - 1, bottom - (float) k * step, (float) k * step);

    addBar (exclamationMark, 4, top, height - 15.0f);
    addBar (exclamationMark, 4, bottom - 8.0f, 8.0f);

    for (int k = 4; k >= 1; --k)
        addBar (bars, 9 - k, bottom - (float) k * step, (float) k * step);

    g.setColour (colours.pink);
    g.fillPath (bars);
    g.setColour (colours.green);
    g.fillPath (exclamationMark);
}
