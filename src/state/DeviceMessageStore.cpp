#include "state/DeviceMessageStore.h"

#include "state/StateIdentifiers.h"

#include <array>
#include <unordered_set>

namespace
{
    const std::array<juce::Identifier, 31>& knownNames()
    {
        using namespace QuorvelStatePropertyIds;
        static const std::array<juce::Identifier, 31> names {
            BYPASS_GRAPHIC_EQ, BYPASS_ADAPTIVE_GAIN, BYPASS_VOCAL_EQ, BYPASS_COMPRESSOR, BYPASS_LIMITER,
            BYPASS_FEEDBACK_SUPPRESSOR, BYPASS_BREAK_ATTENUATION, BYPASS_NOISE_GATE, BYPASS_HILO_CUT,
            BYPASS_DE_ESSER, BYPASS_MASTER_VOLUME, BYPASS_GAIN_RAMP, BYPASS_DENOISER, BYPASS_OUTPUT_PAD,
            SPEECH_DETECTED, CLIPPING_DETECTED, CALIBRATION_STATUS, AUDIO_RECORDER_STATUS,
            INT_CODED_GRAPHIC_EQ_BAND_GAIN, GRAPHIC_EQ_GAINS, ADAPTIVE_GAIN_MIN, ADAPTIVE_GAIN_MAX,
            PRE_AMP_STATE, PHANTOM_POWER_STATE, DENOISER_STRENGTH, LOW_CUT_FREQUENCY, PAD_GAIN_MULTIPLIER,
            QUORVELER_VERSION, HARDWARE_GAIN, LINE_LEVEL_MODE_ACTIVE, ENGLISH_CALIBRATION
        };
        return names;
    }

    // Identifiers are pooled, so a known one is found by the address of its text.
    bool isKnownIdentifier (const juce::Identifier& id)
    {
        static const std::unordered_set<const void*> known = []
        {
            std::unordered_set<const void*> set;

            for (const auto& name : knownNames())
                set.insert (name.getCharPointer().getAddress());

            return set;
        }();

        return known.count (id.getCharPointer().getAddress()) != 0;
    }

    // Whether an unknown name may go into the tree: it is there already, or
    // there is room for one more. Looked up by text, so that a name that is
    // then dropped never becomes a pooled identifier (which would stay in
    // memory). Runs for every unknown name, so it stays one pass.
    bool hasRoomFor (const juce::ValueTree& states, const juce::String& name)
    {
        const auto count = states.getNumProperties();

        // Fewer properties than the limit: room whatever they are.
        if (count < DeviceMessageStore::maxUnknownNames)
            return true;

        int unknown = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto id = states.getPropertyName (i);

            if (id.toString() == name)
                return true;

            if (! isKnownIdentifier (id))
                ++unknown;
        }

        return unknown < DeviceMessageStore::maxUnknownNames;
    }
} // namespace

bool DeviceMessageStore::isKnownName (const juce::String& name)
{
    for (const auto& known : knownNames())
        if (known.toString() == name)
            return true;

    return false;
}

DeviceMessageStore::Result DeviceMessageStore::store (juce::ValueTree& states, const juce::String& prefix,
                                                      const juce::String& address, const juce::OSCMessage& message,
                                                      const Filter& filter)
{
    if (! address.startsWith (prefix))
        return Result::ignored;

    const auto name = address.substring (prefix.length());

    // A message without an argument says the device is alive and nothing more.
    if (name.isEmpty() || message.isEmpty())
        return Result::signOfLife;

    const auto& argument = message[0];
    juce::var value;

    if (argument.isFloat32())
        value = (double) argument.getFloat32();
    else if (argument.isString())
        value = argument.getString();
    else if (argument.isInt32())
        value = (int) argument.getInt32();
    else
        return Result::signOfLife;

    if (! isKnownName (name) && ! hasRoomFor (states, name))
        return Result::dropped;

    const juce::Identifier id (name);

    if (filter != nullptr && ! filter (id, value))
        return Result::heldBack;

    states.setProperty (id, value, nullptr);
    return Result::stored;
}
