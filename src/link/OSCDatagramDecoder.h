#pragma once

// The decoder moved to common/, below the traffic recorder that describes
// dropped datagrams with it; kept until the last include of this path goes.
#include "common/OSCDatagramDecoder.h"
