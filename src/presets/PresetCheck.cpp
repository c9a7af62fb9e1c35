#include "presets/PresetCheck.h"

#include "presets/PresetFile.h"
#include "link/DeviceSettings.h"
#include "common/SafeXmlText.h"
#include "link/StateIdentifiers.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <optional>
#include <sstream>

namespace
{
    using DeviceSettings::Kind;

    // A value as the file has it, short enough for an alert.
    juce::String quoted (const juce::String& text)
    {
        const auto shown = text.length() > 24 ? text.substring (0, 24) + "..." : text;
        return "\"" + shown + "\"";
    }

    juce::String number (double value)
    {
        return PresetFile::numberText (value);
    }

    juce::String modeName (std::optional<bool> lineLevelMode)
    {
        if (! lineLevelMode.has_value())
            return {};

        return *lineLevelMode ? " in line-level mode" : " in mic-level mode";
    }

    // The limits that hold for a preset: those of its own mode, or, for a preset
    // that names none (made before the mode was recorded; it cannot be chosen),
    // those of either mode.
    DeviceSettings::Limits limitsFor (const DeviceSettings::Setting& setting, std::optional<bool> lineLevelMode)
    {
        if (lineLevelMode.has_value())
            return setting.limits (*lineLevelMode);

        return { juce::jmin (setting.micLevel.lowest, setting.lineLevel.lowest),
                 juce::jmax (setting.micLevel.highest, setting.lineLevel.highest) };
    }

    // Nothing but blanks, perhaps after a byte order mark.
    bool isBlank (const juce::MemoryBlock& bytes)
    {
        auto* data = static_cast<const unsigned char*> (bytes.getData());
        size_t start = 0;

        if (bytes.getSize() >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
            start = 3;

        for (auto i = start; i < bytes.getSize(); ++i)
            if (data[i] != ' ' && data[i] != '\t' && data[i] != '\r' && data[i] != '\n')
                return false;

        return true;
    }

    // The last character that is not a blank closes a tag.
    bool endsWithTagEnd (const juce::MemoryBlock& bytes)
    {
        auto* data = static_cast<const unsigned char*> (bytes.getData());

        for (auto i = bytes.getSize(); i > 0; --i)
            if (data[i - 1] != ' ' && data[i - 1] != '\t' && data[i - 1] != '\r' && data[i - 1] != '\n')
                return data[i - 1] == '>';

        return false;
    }

    juce::String checkBandGains (const DeviceSettings::Setting& setting, const juce::String& text)
    {
        // As the equaliser reads it: a value per band up to the last comma, and
        // a last piece only when it is not empty. Fewer bands leave the rest as they are.
        juce::StringArray pieces;
        pieces.addTokens (text, ",", "");

        if (pieces.size() > 0 && pieces[pieces.size() - 1].isEmpty())
            pieces.remove (pieces.size() - 1);

        if (pieces.size() > DeviceSettings::numBands)
            return setting.name + " has " + juce::String (pieces.size()) + " bands; the quorvel has "
                   + juce::String (DeviceSettings::numBands) + ".";

        for (int band = 0; band < pieces.size(); ++band)
        {
            double gain = 0.0;

            if (! PresetCheck::readNumber (pieces[band], gain))
                return setting.name + " band " + juce::String (band + 1) + " is not a number: " + quoted (pieces[band]) + ".";

            if (! setting.micLevel.contains (gain))
                return setting.name + " band " + juce::String (band + 1) + " is " + number (gain) + " dB; it must lie between "
                       + number (setting.micLevel.lowest) + " and " + number (setting.micLevel.highest) + " dB.";
        }

        return {};
    }

    juce::String checkValue (const DeviceSettings::Setting& setting, const juce::String& text, std::optional<bool> lineLevelMode)
    {
        if (setting.kind == Kind::bandGains)
            return checkBandGains (setting, text);

        double value = 0.0;

        if (text.trim().isEmpty())
            return setting.name + " has no value.";

        if (! PresetCheck::readNumber (text, value))
            return setting.name + " is not a number: " + quoted (text) + ".";

        const auto limits = limitsFor (setting, lineLevelMode);

        switch (setting.kind)
        {
            case Kind::flag:
            case Kind::textFlag: // never in a preset; read as a flag should one be
                if (value != 0.0 && value != 1.0)
                    return setting.name + " is " + number (value) + "; it must be 0 or 1.";
                break;

            case Kind::option:
                if (value != std::floor (value) || ! limits.contains (value))
                {
                    juce::String choices;

                    for (auto option = limits.lowest; option <= limits.highest; option += 1.0)
                        choices << (choices.isEmpty() ? "" : (option == limits.highest ? " or " : ", ")) << number (option);

                    return setting.name + " is " + number (value) + "; it must be " + choices + ".";
                }
                break;

            case Kind::number:
                if (! limits.contains (value))
                    return setting.name + " is " + number (value) + "; it must lie between " + number (limits.lowest)
                           + " and " + number (limits.highest) + modeName (lineLevelMode) + ".";
                break;

            case Kind::bandGains:
            case Kind::text:
                break;
        }

        return {};
    }
} // namespace

bool PresetCheck::readNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();

    // Digits, a sign, a point and an exponent only: no "nan", "inf" or hexadecimal.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE") || ! trimmed.containsAnyOf ("0123456789"))
        return false;

    std::istringstream in (trimmed.toStdString());
    in.imbue (std::locale::classic());
    double value = 0.0;
    in >> value;

    if (in.fail() || ! in.eof() || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

juce::String PresetCheck::check (const juce::ValueTree& preset)
{
    namespace Q = QuorvelStatePropertyIds;

    if (! preset.isValid())
        return "The file is not a preset.";

    if (preset.getNumChildren() > 0)
        return "The file is not a preset: its element " + preset.getType().toString() + " holds other elements.";

    if (preset.getNumProperties() == 0)
        return "The file holds no preset settings.";

    // Anything else would go into the program's trees under its own name, and
    // some names there are sent to the device or change the window.
    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto name = preset.getPropertyName (i).toString();
        const auto* setting = DeviceSettings::find (name);

        if (setting == nullptr || ! setting->inPresets)
            return "The file is not a preset: " + name + " is not a preset setting.";
    }

    std::optional<bool> lineLevelMode;

    if (preset.hasProperty (Q::LINE_LEVEL_MODE_ACTIVE))
    {
        const auto* setting = DeviceSettings::find (Q::LINE_LEVEL_MODE_ACTIVE.toString());
        const auto problem = checkValue (*setting, preset[Q::LINE_LEVEL_MODE_ACTIVE].toString(), {});

        if (problem.isNotEmpty())
            return problem;

        lineLevelMode = preset[Q::LINE_LEVEL_MODE_ACTIVE].toString().getDoubleValue() != 0.0;
    }

    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto id = preset.getPropertyName (i);
        const auto problem = checkValue (*DeviceSettings::find (id.toString()), preset[id].toString(), lineLevelMode);

        if (problem.isNotEmpty())
            return problem;
    }

    // The range is one setting in two values: one cannot be checked without the other.
    const auto hasMin = preset.hasProperty (Q::ADAPTIVE_GAIN_MIN);
    const auto hasMax = preset.hasProperty (Q::ADAPTIVE_GAIN_MAX);

    if (hasMin != hasMax)
        return (hasMin ? Q::ADAPTIVE_GAIN_MAX : Q::ADAPTIVE_GAIN_MIN).toString() + " is missing; "
               + (hasMin ? Q::ADAPTIVE_GAIN_MIN : Q::ADAPTIVE_GAIN_MAX).toString() + " needs it.";

    if (hasMin)
    {
        const auto minimum = preset[Q::ADAPTIVE_GAIN_MIN].toString().getDoubleValue();
        const auto maximum = preset[Q::ADAPTIVE_GAIN_MAX].toString().getDoubleValue();

        if (minimum > maximum)
            return Q::ADAPTIVE_GAIN_MIN.toString() + " " + number (minimum) + " is above "
                   + Q::ADAPTIVE_GAIN_MAX.toString() + " " + number (maximum) + ".";
    }

    return {};
}

PresetCheck::Result PresetCheck::readFile (const juce::File& file)
{
    const auto size = file.getSize();

    if (! file.existsAsFile())
        return { {}, "The file cannot be found." };

    if (size > (juce::int64) SafeXmlText::maxBytes)
        return { {}, "The file is too large for a preset." };

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return { {}, "The file cannot be read." };

    if (isBlank (bytes))
        return { {}, "The file is empty." };

    const auto preset = PresetFile::parse (bytes.getData(), bytes.getSize());

    // The parser takes an element cut off at the end of the file as whole.
    if (! preset.isValid() || ! endsWithTagEnd (bytes))
        return { {}, "The file is not a preset: it is not a readable XML document." };

    const auto problem = check (preset);

    if (problem.isNotEmpty())
        return { {}, problem };

    return { preset, {} };
}
