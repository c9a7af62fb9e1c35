// One datagram from the network, through the receiver's decoder into the
// device state tree, as the program takes it from the device's address.
#include "common/OSCDatagramDecoder.h"
#include "link/DeviceMessageStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto result = OSCDatagramDecoder::decode (data, size);

    if (result.kind != OSCDatagramDecoder::Kind::message)
        return 0;

    const auto& message = *result.message;

    // Read every argument back, as a consumer of the message would.
    for (const auto& argument : message)
    {
        if (argument.isString())
            (void) argument.getString().length();
        else if (argument.isBlob())
            (void) argument.getBlob().getSize();
        else if (argument.isInt32())
            (void) argument.getInt32();
        else if (argument.isFloat32())
            (void) argument.getFloat32();
        else if (argument.isColour())
            (void) argument.getColour().toInt32();
    }

    juce::ValueTree states ("QuorvelStates");
    DeviceMessageStore::store (states, "/quorvel/", result.address, message);
    return 0;
}
