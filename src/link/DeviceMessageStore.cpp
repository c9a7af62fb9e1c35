#include "link/DeviceMessageStore.h"

#include "link/DeviceSettings.h"

namespace
{
    bool isKnownIdentifier (const juce::Identifier& id)
    {
        const auto* setting = DeviceSettings::find (id);
        return setting != nullptr && setting->isDeviceState();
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
    return DeviceSettings::isDeviceState (name);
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
