// One datagram from a show-control client, as the remote control takes it:
// the strict decoder, the request parser, the value check against the table of
// settings, and the reply written back for it.
#include "common/OSCDatagramDecoder.h"
#include "remote/RemoteRateLimiter.h"
#include "remote/RemoteRequest.h"
#include "remote/RemoteWire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static RemoteRateLimiter limiter;
    static double now = 0.0;
    now += 1.0;

    if (! limiter.allow (size > 0 ? juce::String ((int) data[0]) : juce::String ("127.0.0.1"), now))
        return 0;

    const auto result = OSCDatagramDecoder::decode (data, size);

    if (result.kind != OSCDatagramDecoder::Kind::message)
        return 0;

    const auto parsed = RemoteRequest::parse (result.address, *result.message);

    juce::OSCMessage reply { juce::OSCAddressPattern ("/quorvelControl/error") };

    if (! parsed.ok)
    {
        reply.addString (parsed.error);
    }
    else if (parsed.request.verb == RemoteRequest::Verb::set)
    {
        if (const auto* setting = RemoteRequest::findSettable (parsed.request.name))
        {
            for (const auto lineLevel : { false, true })
            {
                double value = 0.0;
                reply.addString (RemoteRequest::checkValue (*setting, *parsed.request.value, lineLevel, value));
            }
        }
    }

    const auto bytes = RemoteWire::encode (reply);
    const auto back = OSCDatagramDecoder::decode (bytes.getData(), bytes.getSize());

    // A reply must always read back as one valid message.
    if (back.kind != OSCDatagramDecoder::Kind::message)
        __builtin_trap();

    return 0;
}
