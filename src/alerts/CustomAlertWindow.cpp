#include "alerts/CustomAlertWindow.h"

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
    cancelButton.removeListener (this);
    okButton.removeListener (this);
    okDontShowAgainButton.removeListener (this);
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
    if (isVisible())
        toFront (true);
    else
        setVisible (true);
}

void CustomAlertWindow::visibilityChanged()
{
    if (! isVisible())
        return;

    setAlwaysOnTop (true);

    // Centre over the main window (the first top-level window), wherever it is.
    if (juce::TopLevelWindow::getNumTopLevelWindows() > 0)
        if (auto* mainWindow = juce::TopLevelWindow::getTopLevelWindow (0))
            setCentrePosition (mainWindow->getScreenBounds().getCentre());

    // A keyboard user answers without reaching for the mouse.
    toFront (true);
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
