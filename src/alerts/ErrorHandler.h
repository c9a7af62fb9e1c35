#pragma once

#include "alerts/CustomAlertWindow.h"
#include "common/ErrorCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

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
