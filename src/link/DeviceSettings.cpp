/*
 * Builds a single table of settings on first use and answers questions about a name by looking it
 * up there. makeTable writes the rows, all() keeps them, and two hash indexes, one by text and one
 * by identifier, lead from a name to its row. The lookups hand out pointers into that one vector,
 * so its rows must stay where they are once built. The yes/no questions and the value conversions
 * go through find, and a name without a row gets a plain answer instead of an error: false, or the
 * value treated as an ordinary number or left as it is.
 */
#include "link/DeviceSettings.h"

#include "link/StateIdentifiers.h"

#include <algorithm>
#include <unordered_map>

namespace DeviceSettings
{
    namespace
    {
        struct Builder
        {
            // Gives both level modes the same limits, so a row whose scale changes with the mode
            // must overwrite lineLevel afterwards. Fields not set here keep the header's defaults:
            // unguarded, outside presets, no toggle, scale 1.
            Setting row (const juce::Identifier& id, Route route, WireType wire, Kind kind, Limits limits)
            {
                Setting s;
                s.name = id.toString();
                s.route = route;
                s.wire = wire;
                s.kind = kind;
                s.micLevel = limits;
                s.lineLevel = limits;
                s.title = s.name;
                return s;
            }
        };

        // The order of the calls is the order of the rows, and the preset rows must come first in
        // file order. Each name may appear once only: the indexes in find keep the first row of a
        // name and would pass over a second.
        std::vector<Setting> makeTable()
        {
            namespace Q = QuorvelStatePropertyIds;
            namespace G = GuiComponentPropertyIds;

            // The limits are the scales of the controls that show the settings.
            const Limits adaptiveGainMic { 0.0, 16.0 }, adaptiveGainLine { -3.0, 3.0 };
            const Limits bandGain { -9.0, 6.0 }, fraction { 0.0, 1.0 }, lowCut { 100.0, 300.0 };
            const Limits preAmp { 0.0, 2.0 }, zeroOrOne { 0.0, 1.0 }, padOptions { 0.0, 3.0 };
            // none leaves both ends at 0, so contains accepts 0 alone. It stands for a row without
            // a scale, not for an unlimited range.
            const Limits recorderStatus { 0.0, 3.0 }, clipping { 0.0, 2.0 }, none {};

            Builder b;
            std::vector<Setting> table;

            // The reference points into the vector, and the next push_back may move the rows. It
            // is good only until the next add, which is why each row that needs more fields is
            // finished in its own block or loop pass first.
            auto add = [&table] (Setting s, const juce::String& title) -> Setting&
            {
                s.title = title;
                table.push_back (std::move (s));
                return table.back();
            };

            // The default keeps the type it is given: most rows pass the text "0", the bypass rows
            // the number 0.0.
            auto inPresets = [] (Setting& s, juce::var presetDefault)
            {
                s.inPresets = true;
                s.presetDefault = std::move (presetDefault);
            };

            // The preset file's attributes, in its order.
            inPresets (add (b.row (Q::GRAPHIC_EQ_GAINS, Route::reported, WireType::none, Kind::bandGains, bandGain), "Graphic EQ"),
                       DefaultStates::DEFAULT_GRAPHIC_EQ_GAINS);

            for (const auto& [id, title] : { std::pair { Q::ADAPTIVE_GAIN_MAX, "Adaptive gain range maximum" },
                                             std::pair { Q::ADAPTIVE_GAIN_MIN, "Adaptive gain range minimum" } })
            {
                auto& s = add (b.row (id, Route::live, WireType::float32, Kind::number, adaptiveGainMic), title);
                // Replaces the range that row copied from the microphone scale. A maximum of 10
                // lies within 0 to 16 but outside -3 to 3, so callers must ask limits() with the
                // current level mode.
                s.lineLevel = adaptiveGainLine;
                s.guarded = true;
                inPresets (s, "0");
            }

            {
                auto& s = add (b.row (G::PRE_AMP_GUI_STATE, Route::staged, WireType::float32, Kind::option, preAmp), "Gain");
                // The row is named after the GUI state, while the device reports under this other
                // name. stagedRowFor follows this link back from the device's name to the staged
                // row.
                s.activeName = Q::PRE_AMP_STATE.toString();
                inPresets (s, "0");
            }
            {
                auto& s = add (b.row (G::PHANTOM_POWER_GUI_STATE, Route::staged, WireType::int32, Kind::flag, zeroOrOne), "48V");
                s.activeName = Q::PHANTOM_POWER_STATE.toString();
                inPresets (s, "0");
            }
            {
                auto& s = add (b.row (Q::DENOISER_STRENGTH, Route::live, WireType::float32, Kind::number, fraction), "DeNoiser strength");
                s.controlTitle = "Denoiser strength";
                s.guarded = true;
                // A device value of 0.25 is shown as 25, and 25 on screen goes back as 0.25. The
                // limits above stay in device units, 0 to 1.
                s.screenScale = 100.0;
                s.wholeOnScreen = true;
                inPresets (s, "0");
            }
            {
                auto& s = add (b.row (Q::LOW_CUT_FREQUENCY, Route::live, WireType::float32, Kind::number, lowCut), "LowCut frequency");
                s.controlTitle = "Low cut frequency";
                s.guarded = true;
                inPresets (s, "0");
            }
            inPresets (add (b.row (Q::LINE_LEVEL_MODE_ACTIVE, Route::reported, WireType::none, Kind::flag, zeroOrOne), "Level mode"), "0");

            // The bypass flags, in the preset file's order; seven have a toggle,
            // which the program sends; the others it only keeps.
            const struct { juce::Identifier id; const char* toggle; int toggleIndex; const char* title; } bypasses[] = {
                { Q::BYPASS_GRAPHIC_EQ, "GraphicEQ", 2, "GraphicEQ" },
                { Q::BYPASS_ADAPTIVE_GAIN, "AdaptiveGain", 0, "AdaptiveGain" },
                { Q::BYPASS_COMPRESSOR, "Compressor", 5, "Compressor" },
                { Q::BYPASS_LIMITER, "", -1, "Limiter" },
                { Q::BYPASS_HILO_CUT, "HighLowCut", 3, "HighLowCut" },
                { Q::BYPASS_DE_ESSER, "DeEsser", 4, "DeEsser" },
                { Q::BYPASS_DENOISER, "DeNoiser", 1, "DeNoiser" },
                { Q::BYPASS_GAIN_RAMP, "", -1, "Gain ramp" },
                { Q::BYPASS_MASTER_VOLUME, "", -1, "Master volume" },
                { Q::BYPASS_BREAK_ATTENUATION, "", -1, "Break attenuation" },
                { Q::BYPASS_NOISE_GATE, "", -1, "Noise gate" },
                { Q::BYPASS_FEEDBACK_SUPPRESSOR, "", -1, "Feedback suppressor" },
                { Q::BYPASS_VOCAL_EQ, "VocalEQ", 6, "VocalEQ" },
                { Q::BYPASS_OUTPUT_PAD, "", -1, "Output pad" },
            };

            for (const auto& bypass : bypasses)
            {
                // The index alone decides how a bypass behaves. GraphicEQ has 2, so it becomes
                // live, guarded and user-settable; Limiter has -1, so it is merely reported and
                // none of these.
                const auto toggled = bypass.toggleIndex >= 0;
                // Rows without a toggle keep float32 as well, so toWireValue still turns a text
                // "1" into the number 1.0 for them.
                auto& s = add (b.row (bypass.id, toggled ? Route::live : Route::reported, WireType::float32, Kind::flag, zeroOrOne),
                               juce::String (bypass.title) + " bypass");
                s.toggleText = bypass.toggle;
                s.toggleIndex = bypass.toggleIndex;
                s.guarded = toggled;
                inPresets (s, 0.0);
            }

            // The device's other states: shown, some echoed, never in a preset.
            add (b.row (Q::SPEECH_DETECTED, Route::reported, WireType::none, Kind::flag, zeroOrOne), "Sig");
            add (b.row (Q::CLIPPING_DETECTED, Route::reported, WireType::none, Kind::option, clipping), "Sig");
            add (b.row (Q::CALIBRATION_STATUS, Route::reported, WireType::none, Kind::number, zeroOrOne), "Calib status");
            add (b.row (Q::AUDIO_RECORDER_STATUS, Route::reported, WireType::none, Kind::option, recorderStatus), "Rec status");
            add (b.row (Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN, Route::live, WireType::int32, Kind::option, none), "Graphic EQ band");
            add (b.row (Q::PRE_AMP_STATE, Route::reported, WireType::none, Kind::option, preAmp), "Gain status");
            add (b.row (Q::PHANTOM_POWER_STATE, Route::reported, WireType::none, Kind::flag, zeroOrOne), "48V status");
            {
                auto& s = add (b.row (Q::PAD_GAIN_MULTIPLIER, Route::reported, WireType::none, Kind::option, padOptions), "Output pad");
                s.guarded = true;
                // Here the link runs the other way from the staged rows: a device state names the
                // GUI state its control sends. stagedRowFor does not mistake it for a staged row,
                // because it checks the route first.
                s.activeName = G::PAD_GAIN_MULTIPLIER_GUI_STATE.toString();
            }
            add (b.row (Q::QUORVELER_VERSION, Route::reported, WireType::none, Kind::text, none), "quorvel version");
            add (b.row (Q::HARDWARE_GAIN, Route::reported, WireType::none, Kind::number, adaptiveGainMic), "Hardware gain");
            {
                auto& s = add (b.row (Q::ENGLISH_CALIBRATION, Route::reported, WireType::none, Kind::textFlag, zeroOrOne), "English");
                s.guarded = true;
                s.activeName = G::ENGLISH_CALIBRATION_STATE.toString();
            }

            // Sent at once by their controls from the GUI tree, and again with the staged send.
            add (b.row (G::PAD_GAIN_MULTIPLIER_GUI_STATE, Route::command, WireType::string, Kind::text, none), "Output pad");
            add (b.row (G::ENGLISH_CALIBRATION_STATE, Route::command, WireType::string, Kind::text, none), "English");
            add (b.row (G::CALIBRATION_BUTTON, Route::command, WireType::float32, Kind::flag, zeroOrOne), "Calib");
            add (b.row (G::AUDIO_RECORDER_BUTTON, Route::command, WireType::float32, Kind::flag, zeroOrOne), "Rec");
            add (b.row (G::SWITCH_LINE_LEVEL_MODE_AFTER_RESTART, Route::command, WireType::int32, Kind::flag, zeroOrOne), "Level switch");

            // The link's own messages.
            add (b.row (G::SET_STATIC_QUORVEL_IP, Route::message, WireType::string, Kind::text, none), "Set As Static IP");
            add (b.row (G::QUORVEL_HOST_IP, Route::message, WireType::string, Kind::text, none), "Computer IP-Address");
            add (b.row (G::UPDATE_STATES_REQUEST, Route::message, WireType::none, Kind::text, none), "State request");
            add (b.row (G::APPLY_GUI_STATES_TO_QUORVEL, Route::message, WireType::none, Kind::text, none), "Apply New Settings");

            // What the window lets the user change: the live settings it sends,
            // the staged hardware settings (under the device's name too), the
            // output pad, English calibration and the two momentary buttons. Not
            // the level switch, the static address or the link's own messages.
            for (auto& s : table)
            {
                // Assigns the flag outright for each row, so exceptions have to be added after
                // this loop. The denoiser strength, live with float32, gets true; the limiter
                // bypass, reported, gets false.
                s.userSettable = (s.route == Route::live && s.wire != WireType::none) || s.route == Route::staged;

                // Waits until the rows are complete, so a title set by hand wins: the denoiser
                // keeps "Denoiser strength", while the 48V row falls back to "48V".
                if (s.controlTitle.isEmpty())
                    s.controlTitle = s.title;
            }

            // These six are reported or command rows, which the route rule above leaves out. A
            // name that matches no row changes nothing and gives no sign of it, so keep this list
            // in step with the table.
            for (const auto& id : { Q::PRE_AMP_STATE, Q::PHANTOM_POWER_STATE, Q::PAD_GAIN_MULTIPLIER, Q::ENGLISH_CALIBRATION,
                                    G::CALIBRATION_BUTTON, G::AUDIO_RECORDER_BUTTON })
                for (auto& s : table)
                    if (s.name == id.toString())
                        s.userSettable = true;

            return table;
        }

        // The match is exact and case-sensitive: "TRUE", "yes" and "1.0" all count as off.
        bool isOnText (const juce::String& text)
        {
            return text == "1" || text == "true" || text == "True";
        }
    } // namespace

    const std::vector<Setting>& all()
    {
        // Built once, on the first call, and constant from then on. The indexes and callers hold
        // addresses of these rows, so the table must not become something that is rebuilt or added
        // to.
        static const std::vector<Setting> rows = makeTable();
        return rows;
    }

    // Takes plain text and makes no identifier from it, so names sent by a device can be checked
    // without entering the identifier pool. The match is case-sensitive.
    const Setting* find (const juce::String& name)
    {
        // Asked for every message the device sends, so a hash, not a walk.
        static const auto byName = []
        {
            std::unordered_map<juce::String, const Setting*> index;

            for (const auto& setting : all())
                index.emplace (setting.name, &setting);

            return index;
        }();

        const auto found = byName.find (name);
        return found != byName.end() ? found->second : nullptr;
    }

    const Setting* find (const juce::Identifier& name)
    {
        // Identifiers are pooled: a known one is found by the address of its text.
        static const auto byText = []
        {
            std::unordered_map<const void*, const Setting*> index;

            // The key is an address, so the text must outlive this temporary identifier. It does:
            // the row's name was copied from an identifier and shares its reference-counted text.
            for (const auto& setting : all())
                index.emplace (juce::Identifier (setting.name).getCharPointer().getAddress(), &setting);

            return index;
        }();

        const auto found = byText.find (name.getCharPointer().getAddress());
        return found != byText.end() ? found->second : nullptr;
    }

    const std::vector<const Setting*>& bypassToggles()
    {
        static const auto toggles = []
        {
            std::vector<const Setting*> rows;

            for (const auto& setting : all())
                if (setting.toggleIndex >= 0)
                    rows.push_back (&setting);

            // The rows arrive in preset order, with indexes 2, 0, 5, 3, 4, 1, 6, and leave as 0 to
            // 6. The indexes are distinct and without gaps, so a row's position in the result
            // equals its toggleIndex; a new toggle should keep it so.
            std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->toggleIndex < b->toggleIndex; });
            return rows;
        }();

        return toggles;
    }

    // The device's preamp state leads to the GUI preamp row, while the denoiser strength gives
    // nullptr because it is sent live.
    const Setting* stagedRowFor (const Setting& setting)
    {
        if (setting.route == Route::staged)
            return &setting;

        for (const auto& row : all())
            if (row.route == Route::staged && row.activeName == setting.name)
                return &row;

        return nullptr;
    }

    // True for live and reported rows. The GUI names of staged settings have rows too, but give
    // false, so the message store counts them as unknown names.
    bool isDeviceState (const juce::String& name)
    {
        const auto* setting = find (name);
        return setting != nullptr && setting->isDeviceState();
    }

    bool isToggledBypass (const juce::Identifier& name)
    {
        const auto* setting = find (name);
        return setting != nullptr && setting->toggleIndex >= 0;
    }

    bool isGuarded (const juce::Identifier& name)
    {
        const auto* setting = find (name);
        return setting != nullptr && setting->guarded;
    }

    // A name without a row gives false, so it is not held out of the staged send on this account.
    bool isMessageOnly (const juce::Identifier& name)
    {
        const auto* setting = find (name);
        return setting != nullptr && setting->route == Route::message;
    }

    // Both sides of a comparison must pass through here under the same name, since the kind of its
    // row decides how a value is read. A name without a row is read as a number.
    double normalise (const juce::Identifier& name, const juce::var& value)
    {
        const auto* setting = find (name);
        const auto kind = setting != nullptr ? setting->kind : Kind::number;

        switch (kind)
        {
            // The value is cut to a whole number before the test: 2 gives 1.0, but 0.7 gives 0.0.
            case Kind::flag:     return (int) value != 0 ? 1.0 : 0.0;
            case Kind::option:   return (double) (int) value;
            // Needs its own reading, because a text such as "true" would turn into the number 0
            // under the flag rule.
            case Kind::textFlag: return isOnText (value.toString()) ? 1.0 : 0.0;
            case Kind::number:
            case Kind::bandGains:
            case Kind::text:
            default:             break;
        }

        // A control may hold 0.1 as a double while the device reports the nearest 32-bit float,
        // about 0.1000000015. Rounding through float makes the two equal, so an exact comparison
        // works.
        return (double) (float) (double) value;
    }

    // Does not round to whole units or apply the limits; wholeOnScreen is left to the caller.
    double toScreen (const Setting& setting, const juce::var& value)
    {
        return (double) ((float) setting.screenScale * (float) (double) value);
    }

    // Divides by the scale, so a row's screenScale must not be 0. The shown value is not checked
    // against the limits.
    double fromScreen (const Setting& setting, double shown)
    {
        return (double) ((float) shown / (float) setting.screenScale);
    }

    juce::var toWireValue (const juce::String& name, const juce::var& value)
    {
        const auto* setting = find (name);

        if (setting == nullptr)
            return value;

        switch (setting->wire)
        {
            case WireType::float32: return (double) (float) (double) value;
            // Cuts off decimals instead of rounding: 2.9 becomes 2.
            case WireType::int32:   return (int) value;
            case WireType::string:  return value.toString();
            case WireType::none:    break;
        }

        return value;
    }
} // namespace DeviceSettings
