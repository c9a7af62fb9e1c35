/*
 * Keeps a table of message texts and one alert window that is built hidden and then reused for
 * each failure. handleError composes the text with getErrorText, puts it into the window and shows
 * it without waiting for an answer. As there is just the one window, a second error raised while
 * the first is still open replaces its text.
 */
#include "alerts/ErrorHandler.h"

// Leaves a line holding a single space between the heading and the message.
const juce::String ErrorHandler::errorPrefix { "ERROR: \n \n" };

ErrorHandler::ErrorHandler()
    : alertWindow (std::make_unique<CustomAlertWindow> (ERROR_OK))
{
    // Gives codes without a text of their own a message that carries the number of the enum value.
    auto internalError = [] (ErrorCode code) { return "Internal error: " + juce::String ((int) code); };

    // A code missing from this table still produces an alert: getErrorText falls back to "Unknown
    // Error". Some texts end in a line break and some do not, which getErrorText allows for when
    // it adds particulars.
    errorMessages = {
        { SUCCESS, "Success" },
        { OSC_SEND_FAILED, "Could not send OSC message. \nMake sure the IP-Addresses are correct and the quorvel is connected to the network." },
        { INVALID_OSC_PORT, "OSC port number is invalid." },
        { INVALID_IP_ADDRESSES, "At least one IP-Address is invalid. Make sure that both IP-Addresses contain a correct IP-Address pattern." },
        { OSC_RECEIVER_CONNECT_FAILED, "Could not connect OSC receiver." },
        { OSC_RECEIVER_DISCONNECT_FAILED, "Could not disconnect OSC receiver." },
        { OSC_SENDER_CONNECT_FAILED, "Could not connect OSC sender." },
        { OSC_SENDER_DISCONNECT_FAILED, "Could not disconnect OSC sender." },
        { OSC_SENDER_NOT_CONNECTED, "OSC sender not connected." },
        { DEVICE_UNREACHABLE, "Can not connect with the quorvel. Check your configurations and reconnect." },
        { SETTINGS_OUTDATED, "Settings need to be updated. \nPlease press the 'Get Active Settings' button to retrieve the current settings of the quorvel." },
        { EMPTY_STATIC_FEATURE_VALUE, "Received an empty value when trying to update an active static feature. \nA value may need to be initialized by setting a new staged value before getting again. \n" },
        { PRESET_NAME_EXISTS, "A preset with this name already exists in your list of presets. Please give your preset a different name. \n" },
        { PRESET_ALREADY_LOADED, "The preset you are trying to load is already in your list of presets. \n" },
        { PRESET_NAME_INVALID_CHARACTERS, "Your preset name contains at least one invalid character. \nOnly letters, numbers, underscores (_), and hyphens (-) are allowed. Avoid numbers at the beginning of the name. \n" },
        { PRESET_NAME_EMPTY, "Your preset name is empty. \nPlease enter a name for your preset. \n" },
        { INVALID_CIDR_VALUE, "The value in the CIDR notation is invalid. \n" },
        { INVALID_IP_FORMAT_WITH_CIDR, "The IP-Address format is incorrect. \nPlease enter a valid IP-Address in the format xxx.xxx.xxx.xxx/xx \n(/xx is optional, default is /24). \n" },
        { INVALID_IP_FORMAT, "The IP-Address format is incorrect. \nPlease enter a valid IP-Address in the format xxx.xxx.xxx.xxx \n" },
        { PRESET_LEVEL_MODE_MISMATCH, "The loaded preset does not match the current Mic/Line-Mode. \nPlease create or select a preset that matches the current Mic/Line-Mode. \n" },
        { PRESET_VERSION_UNSUPPORTED, "Presets created with qC version v1.3.0 or before can not be used anymore. \n" },
        { INTERNAL_ERROR_22, internalError (INTERNAL_ERROR_22) },
        { INTERNAL_ERROR_23, internalError (INTERNAL_ERROR_23) },
        { INTERNAL_ERROR_24, internalError (INTERNAL_ERROR_24) },
        { PRESET_SAVE_FAILED, "Could not save the preset file. \nCheck that the folder exists and that you may write to it. \n" },
        { PRESET_FILE_REFUSED, "This preset file can not be used; nothing was loaded or sent. \n" },
        { DEVICE_LIST_FULL, "The list of devices is full. \nThe program talks to at most 64 quorvels at a time; remove one before adding another. \n" },
        { DEVICE_ADDRESS_TAKEN, "Another quorvel in the list has this IP-Address. \nEach quorvel is listed once, by its own address. \n" },
        { DEVICE_NAME_INVALID, "The device name is invalid. \nOnly letters, numbers, underscores (_), and hyphens (-) are allowed. \n" },
        { DEVICE_NAME_TAKEN, "Another quorvel in the list has this name. Please give it a different name. \n" },
        { DEVICE_LIST_NEEDS_ONE, "The list keeps at least one quorvel. \n" },
    };

    // Gives the window its own place on the desktop, with no native parent. It stays hidden until
    // handleError shows it.
    alertWindow->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
}

ErrorHandler::~ErrorHandler() = default;

juce::String ErrorHandler::getErrorText (ErrorCode code, const juce::String& detail) const
{
    // Looked up with find because the method is const, and operator[] would insert an empty text
    // for an unknown code.
    const auto found = errorMessages.find (code);
    auto text = errorPrefix + (found != errorMessages.end() ? found->second : juce::String ("Unknown Error"));

    // Adds a line break only where the message lacks one. "OSC port number is invalid." gets one
    // before the detail, while the PRESET_SAVE_FAILED text already ends in one, so no blank line
    // appears.
    if (detail.isNotEmpty())
        text << (text.endsWithChar ('\n') ? "" : "\n") << detail;

    return text;
}

bool ErrorHandler::handleError (ErrorCode code)
{
    return handleError (code, {});
}

bool ErrorHandler::handleError (ErrorCode code, const juce::String& detail)
{
    // Returns before touching the window, so a success does not close or change an error that is
    // still shown.
    if (code == SUCCESS)
        return false;

    alertWindow->setMessage (getErrorText (code, detail));

    // Only a hidden window is placed, so an open one stays where the user moved it. Showing it
    // centres it again over the main window; this position remains when there is no top-level
    // window.
    if (! alertWindow->isVisible())
        alertWindow->centreWithSize (alertWindow->getWidth(), alertWindow->getHeight());

    alertWindow->showOrBringToFront();

    return true;
}
