#include "state/DeviceMessageStore.h"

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

    const juce::Identifier id (name);

    if (filter != nullptr && ! filter (id, value))
        return Result::heldBack;

    states.setProperty (id, value, nullptr);
    return Result::stored;
}
