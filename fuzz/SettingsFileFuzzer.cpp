// A settings file's bytes, as the program checks them before JUCE reads them.
#include "app/AppSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (AppSettings::isReadableSettingsText (data, size))
    {
        // What JUCE then does with the file: parse it again and read every value.
        juce::XmlDocument document (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

        if (auto xml = document.getDocumentElement())
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                (void) (e->getStringAttribute ("name") + e->getStringAttribute ("val")).length();
    }

    return 0;
}
