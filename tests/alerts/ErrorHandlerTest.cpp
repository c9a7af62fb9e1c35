/*
 * Checks how error codes turn into text in an alert window that belongs to the handler.
 * handleError returns true and shows the prefixed message for an error, but returns false and
 * touches nothing for SUCCESS. The window exists on the desktop, hidden, from the moment the
 * handler is built, and later errors reuse it. The tests read the window directly through the
 * handler, so they depend on both its label and its stored message.
 */
#include "TestHelpers.h"
#include "alerts/ErrorHandler.h"

#include <gtest/gtest.h>

TEST (ErrorHandler, EveryCodeShowsItsExactMessageAfterThePrefix)
{
    struct Case
    {
        int code;
        const char* message;
    };

    // The texts are compared exactly, including the spaces before line breaks and the trailing
    // breaks, so any change of wording has to be made here as well. The last two rows use codes
    // outside the listed range and expect the fallback text.
    const Case cases[] = {
        { 1, "Could not send OSC message. \nMake sure the IP-Addresses are correct and the quorvel is connected to the network." },
        { 2, "OSC port number is invalid." },
        { 3, "At least one IP-Address is invalid. Make sure that both IP-Addresses contain a correct IP-Address pattern." },
        { 4, "Could not connect OSC receiver." },
        { 5, "Could not disconnect OSC receiver." },
        { 6, "Could not connect OSC sender." },
        { 7, "Could not disconnect OSC sender." },
        { 8, "OSC sender not connected." },
        { 9, "Can not connect with the quorvel. Check your configurations and reconnect." },
        { 10, "Settings need to be updated. \nPlease press the 'Get Active Settings' button to retrieve the current settings of the quorvel." },
        { 11, "Received an empty value when trying to update an active static feature. \nA value may need to be initialized by setting a new staged value before getting again. \n" },
        { 12, "A preset with this name already exists in your list of presets. Please give your preset a different name. \n" },
        { 13, "The preset you are trying to load is already in your list of presets. \n" },
        { 14, "Your preset name contains at least one invalid character. \nOnly letters, numbers, underscores (_), and hyphens (-) are allowed. Avoid numbers at the beginning of the name. \n" },
        { 15, "Your preset name is empty. \nPlease enter a name for your preset. \n" },
        { 16, "The value in the CIDR notation is invalid. \n" },
        { 17, "The IP-Address format is incorrect. \nPlease enter a valid IP-Address in the format xxx.xxx.xxx.xxx/xx \n(/xx is optional, default is /24). \n" },
        { 18, "The IP-Address format is incorrect. \nPlease enter a valid IP-Address in the format xxx.xxx.xxx.xxx \n" },
        { 19, "The loaded preset does not match the current Mic/Line-Mode. \nPlease create or select a preset that matches the current Mic/Line-Mode. \n" },
        { 20, "Presets created with qC version v1.3.0 or before can not be used anymore. \n" },
        { 21, "Unknown Error" },
        { 22, "Internal error: 22" },
        { 23, "Internal error: 23" },
        { 24, "Internal error: 24" },
        { 25, "Could not save the preset file. \nCheck that the folder exists and that you may write to it. \n" },
        { 26, "This preset file can not be used; nothing was loaded or sent. \n" },
        { 27, "The list of devices is full. \nThe program talks to at most 64 quorvels at a time; remove one before adding another. \n" },
        { 28, "Another quorvel in the list has this IP-Address. \nEach quorvel is listed once, by its own address. \n" },
        { 29, "The device name is invalid. \nOnly letters, numbers, underscores (_), and hyphens (-) are allowed. \n" },
        { 30, "Another quorvel in the list has this name. Please give it a different name. \n" },
        { 31, "The list keeps at least one quorvel. \n" },
        { 32, "Unknown Error" },
        { -1, "Unknown Error" },
    };

    ErrorHandler handler;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        // The cast lets the table pass numbers such as 32 and -1 as an ErrorCode. They still count
        // as errors, so the call returns true and shows a window.
        EXPECT_TRUE (handler.handleError ((ErrorCode) c.code));
        EXPECT_EQ (handler.alertWindow->messageLabel.getText(), juce::String ("ERROR: \n \n") + c.message);
        EXPECT_EQ (handler.alertWindow->message, handler.alertWindow->messageLabel.getText());
        // One handler serves all rows and nothing closes its window in between. After the first
        // row this shows only that a further error leaves the window open.
        EXPECT_TRUE (handler.alertWindow->isVisible());
    }

    // The count includes SUCCESS, which has a text although handleError does not show it. Adding
    // or removing a message means changing this number along with the table above.
    EXPECT_EQ (handler.errorMessages.size(), 31u);
    EXPECT_EQ (handler.errorMessages.at (SUCCESS), "Success");
}

TEST (ErrorHandler, SuccessShowsNothingAndLeavesAnOpenWindowAlone)
{
    ErrorHandler handler;

    EXPECT_FALSE (handler.handleError (SUCCESS));
    EXPECT_FALSE (handler.alertWindow->isVisible());

    handler.handleError (DEVICE_UNREACHABLE);
    const auto shown = handler.alertWindow->messageLabel.getText();
    EXPECT_EQ (shown, "ERROR: \n \nCan not connect with the quorvel. Check your configurations and reconnect.");
    // The prefix gives two lines, "ERROR: " and a single space, and this message has no break of
    // its own, so the text splits into three.
    EXPECT_EQ (juce::StringArray::fromLines (shown).size(), 3);

    EXPECT_FALSE (handler.handleError (SUCCESS));
    EXPECT_TRUE (handler.alertWindow->isVisible());
    EXPECT_EQ (handler.alertWindow->messageLabel.getText(), shown);
}

TEST (ErrorHandler, WindowIsAnAlwaysOnTopDesktopWindowWithOnlyOk)
{
    ErrorHandler handler;
    auto& window = *handler.alertWindow;

    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.windowType, ERROR_OK);
    EXPECT_FALSE (window.isVisible());
    // An ASSERT, because the next line dereferences the peer and would crash on null.
    ASSERT_NE (window.getPeer(), nullptr);
    // The mask 0x1ff keeps the lowest nine style bits and ignores higher ones. 0x103 is 0x100 + 2
    // + 1, so bits 0, 1 and 8 must be set and bits 2 to 7 must be clear.
    EXPECT_EQ (window.getPeer()->getStyleFlags() & 0x1ff, 0x103);

    handler.handleError (OSC_SEND_FAILED);
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (window.okButton.isVisible());
    EXPECT_FALSE (window.cancelButton.isVisible());
    EXPECT_FALSE (window.okDontShowAgainButton.isVisible());

    // triggerClick only posts the click; the window hides once the message loop delivers it, hence
    // the wait below.
    window.okButton.triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! window.isVisible(); }));
}

TEST (ErrorHandler, SecondErrorReplacesTheFirstInTheSameWindow)
{
    ErrorHandler handler;
    handler.handleError (INVALID_OSC_PORT);
    handler.handleError (OSC_SENDER_NOT_CONNECTED);

    EXPECT_TRUE (handler.alertWindow->isVisible());
    // Errors are not queued: the text of the first one is gone once the second is shown.
    EXPECT_EQ (handler.alertWindow->messageLabel.getText(), "ERROR: \n \nOSC sender not connected.");
}

TEST (ErrorHandler, TwoOwnersShowTwoSeparateWindows)
{
    ErrorHandler first, second;
    first.handleError (INVALID_OSC_PORT);
    second.handleError (DEVICE_UNREACHABLE);

    EXPECT_NE (first.alertWindow.get(), second.alertWindow.get());
    EXPECT_TRUE (first.alertWindow->isVisible());
    EXPECT_TRUE (second.alertWindow->isVisible());
    // The second handler's error must not reach the first one's window, as it would if the window
    // were shared.
    EXPECT_EQ (first.alertWindow->messageLabel.getText(), "ERROR: \n \nOSC port number is invalid.");
}
