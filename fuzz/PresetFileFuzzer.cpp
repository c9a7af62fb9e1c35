// A preset file's bytes, as the program reads a file the user picked.
#include "presets/PresetFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto preset = PresetFile::parse (data, size);

    if (preset.isValid())
    {
        // What the program does with a loaded preset: name it, list its
        // properties and write them somewhere else.
        juce::ValueTree other ("QuorvelStates");

        for (int i = 0; i < preset.getNumProperties(); ++i)
        {
            const auto name = preset.getPropertyName (i);
            other.setProperty (name, preset.getProperty (name), nullptr);
        }

        (void) preset.getType().toString().length();
        (void) preset.createXml();
    }

    return 0;
}
