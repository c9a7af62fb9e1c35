/*
 * Builds the table of settings on first use and answers lookups from it. toWireValue finds the row
 * by name and converts the value by the row's wire type. The table never changes after it is
 * built, so the pointers that find returns stay usable for the rest of the program.
 */
#include "state/DeviceSettings.h"

#include "state/StateIdentifiers.h"

namespace DeviceSettings
{
    const std::vector<Setting>& all()
    {
        namespace Q = QuorvelStatePropertyIds;
        namespace G = GuiComponentPropertyIds;

        static const std::vector<Setting> rows = [] {
            // The limits are the scales of the controls that show the settings.
            const Limits adaptiveGainMic { 0.0, 16.0 }, adaptiveGainLine { -3.0, 3.0 };
            const Limits bandGain { -9.0, 6.0 }, fraction { 0.0, 1.0 }, lowCut { 100.0, 300.0 };
            // The empty limits leave both ends at 0 and are used for text rows only, where a range
            // has no meaning.
            const Limits preAmp { 0.0, 2.0 }, zeroOrOne { 0.0, 1.0 }, none {};

            // Puts one range in both level modes. The two adaptive gain rows are written out
            // because their range depends on the mode: 10 fits the 0 to 16 of mic level but not
            // the -3 to 3 of line level.
            auto same = [] (const juce::Identifier& id, WireType wire, Kind kind, Limits limits, bool inPresets)
            {
                return Setting { id.toString(), wire, kind, limits, limits, inPresets };
            };

            std::vector<Setting> table {
                same (Q::GRAPHIC_EQ_GAINS, WireType::none, Kind::bandGains, bandGain, true),
                { Q::ADAPTIVE_GAIN_MAX.toString(), WireType::float32, Kind::number, adaptiveGainMic, adaptiveGainLine, true },
                { Q::ADAPTIVE_GAIN_MIN.toString(), WireType::float32, Kind::number, adaptiveGainMic, adaptiveGainLine, true },
                same (G::PRE_AMP_GUI_STATE, WireType::float32, Kind::option, preAmp, true),
                same (G::PHANTOM_POWER_GUI_STATE, WireType::int32, Kind::flag, zeroOrOne, true),
                same (Q::DENOISER_STRENGTH, WireType::float32, Kind::number, fraction, true),
                same (Q::LOW_CUT_FREQUENCY, WireType::float32, Kind::number, lowCut, true),
                same (Q::LINE_LEVEL_MODE_ACTIVE, WireType::none, Kind::flag, zeroOrOne, true),
            };

            // The bypass switches share one form: 0 or 1, sent as float32 and kept in presets.
            for (const auto& id : { Q::BYPASS_GRAPHIC_EQ, Q::BYPASS_ADAPTIVE_GAIN, Q::BYPASS_COMPRESSOR, Q::BYPASS_LIMITER,
                                    Q::BYPASS_HILO_CUT, Q::BYPASS_DE_ESSER, Q::BYPASS_DENOISER, Q::BYPASS_GAIN_RAMP,
                                    Q::BYPASS_MASTER_VOLUME, Q::BYPASS_BREAK_ATTENUATION, Q::BYPASS_NOISE_GATE,
                                    Q::BYPASS_FEEDBACK_SUPPRESSOR, Q::BYPASS_VOCAL_EQ, Q::BYPASS_OUTPUT_PAD })
                table.push_back (same (id, WireType::float32, Kind::flag, zeroOrOne, true));

            // Staged by the live panel's controls, sent again with "Apply New Settings".
            table.push_back (same (G::PAD_GAIN_MULTIPLIER_GUI_STATE, WireType::string, Kind::text, none, false));
            table.push_back (same (G::ENGLISH_CALIBRATION_STATE, WireType::string, Kind::text, none, false));
            table.push_back (same (G::CALIBRATION_BUTTON, WireType::float32, Kind::flag, zeroOrOne, false));
            table.push_back (same (G::AUDIO_RECORDER_BUTTON, WireType::float32, Kind::flag, zeroOrOne, false));
            return table;
        }();

        return rows;
    }

    // Compares the exact text, case included, row by row. Callers must expect nullptr for a name
    // that has no row.
    const Setting* find (const juce::String& name)
    {
        for (const auto& setting : all())
            if (setting.name == name)
                return &setting;

        return nullptr;
    }

    juce::var toWireValue (const juce::String& name, const juce::var& value)
    {
        const auto* setting = find (name);

        if (setting == nullptr)
            return value;

        switch (setting->wire)
        {
            // The detour through float rounds the value to what a float32 can carry: 0.1 becomes
            // about 0.1000000015. A comparison with a value that came back as float32 then sees
            // the same number.
            case WireType::float32: return (double) (float) (double) value;
            // The cast cuts off decimals, so 1.9 becomes 1.
            case WireType::int32:   return (int) value;
            case WireType::string:  return value.toString();
            // Leaves the switch for the unchanged value below.
            case WireType::none:    break;
        }

        return value;
    }
} // namespace DeviceSettings
