#pragma once

#include "DeviceState.h"
#include "StateValue.h"

#include <lo/lo.h>

#include <string>

// Between liblo's messages and the device's values.
namespace SimMessages
{
    // The arguments as a log line shows them: "f 0.25", "s \"text\"".
    std::string describe (lo_message message);

    DeviceState::Argument firstArgument (lo_message message);

    // A new message carrying the value; the caller frees it.
    lo_message messageFor (const StateValue& value);
} // namespace SimMessages
