#pragma once

#include "alerts/CustomAlertWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

enum ErrorCode : int
{
    SUCCESS = 0,
    OSC_SEND_FAILED = 1,
    INVALID_OSC_PORT = 2,
    INVALID_IP_ADDRESSES = 3,
    OSC_RECEIVER_CONNECT_FAILED = 4,
    OSC_RECEIVER_DISCONNECT_FAILED = 5,
    OSC_SENDER_CONNECT_FAILED = 6,
    OSC_SENDER_DISCONNECT_FAILED = 7,
    OSC_SENDER_NOT_CONNECTED = 8,
    DEVICE_UNREACHABLE = 9,
    SETTINGS_OUTDATED = 10,
    EMPTY_STATIC_FEATURE_VALUE = 11,
    PRESET_NAME_EXISTS = 12,
    PRESET_ALREADY_LOADED = 13,
    PRESET_NAME_INVALID_CHARACTERS = 14,
    PRESET_NAME_EMPTY = 15,
    INVALID_CIDR_VALUE = 16,
    INVALID_IP_FORMAT_WITH_CIDR = 17,
    INVALID_IP_FORMAT = 18,
    PRESET_LEVEL_MODE_MISMATCH = 19,
    PRESET_VERSION_UNSUPPORTED = 20,
    INTERNAL_ERROR_22 = 22,
    INTERNAL_ERROR_23 = 23,
    INTERNAL_ERROR_24 = 24,
    PRESET_SAVE_FAILED = 25,
    PRESET_FILE_REFUSED = 26
};

// Turns an ErrorCode into its fixed message and shows it in this handler's own
// alert window. Every owner has its own handler, hence its own window.
class ErrorHandler
{
public:
    ErrorHandler();
    ~ErrorHandler();

    // False for SUCCESS (nothing shown), true once a message is shown.
    bool handleError (ErrorCode code);

    // The same with a line of particulars after the code's fixed message
    // (which file, which port); the fixed message stays as it is.
    bool handleError (ErrorCode code, const juce::String& detail);

    // The text handleError shows for a code: the prefix followed by its message
    // and, when given, the particulars on a line of their own.
    juce::String getErrorText (ErrorCode code, const juce::String& detail = {}) const;

    static const juce::String errorPrefix;

    std::unordered_map<ErrorCode, juce::String> errorMessages;
    std::unique_ptr<CustomAlertWindow> alertWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorHandler)
};
