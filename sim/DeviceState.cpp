/*
 * Holds the simulated device's named states and works out what messages, typed values, passing
 * time and reboots do to them. The constructor lays down the full list of states with their types,
 * and later calls change values but never add names. handleMessage takes what the device accepts
 * from its peer, while setFromText can write any state by name. Nothing is sent from here: most
 * calls return Effects, with notes for the log and the names of states to report. Pre-amp and
 * phantom power are staged until an update message, and a level mode switch waits for
 * finishReboot.
 */
#include "DeviceState.h"

#include "UdpSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
    // Both the constructor and handleMessage work from this list, so a name added here becomes a
    // state and an accepted message at once. As it is built at program start, no DeviceState
    // should be created by another file's static initialisation.
    const std::vector<std::string> bypassNames {
        "GraphicEqBypassed",
        "AdaptiveGainBypassed",
        "VocalEqBypassed",
        "CompressorBypassed",
        "LimiterBypassed",
        "FeedbackSuppressorBypassed",
        "BreakAttenuationBypassed",
        "NoiseGateBypassed",
        "HiLoCutBypassed",
        "DeEsserBypassed",
        "MasterVolumeBypassed",
        "GainRampBypassed",
        "DenoiserBypassed",
        "OutputPadBypassed",
    };

    bool isBypassName (const std::string& name)
    {
        return std::find (bypassNames.begin(), bypassNames.end(), name) != bypassNames.end();
    }

    // The callers convert to an integer after this check; without the range and finiteness tests
    // that conversion could be undefined.
    bool isWhole (double value, double low, double high)
    {
        return std::isfinite (value) && value == std::floor (value) && value >= low && value <= high;
    }

    std::string describe (const DeviceState::Argument& argument)
    {
        if (argument.type == 0)
            return "no argument";

        if (argument.isText)
            return StateValue::quote (argument.text);

        if (argument.isNumber)
            return StateValue::formatNumber (argument.number);

        return std::string ("an argument of type '") + argument.type + "'";
    }

    std::string ignored (const std::string& name, const DeviceState::Argument& argument, const std::string& why)
    {
        return "ignored " + name + " with " + describe (argument) + ": " + why;
    }

    // "a.b.c.d" or "a.b.c.d/n" with n from 0 to 32, as the program sends it.
    bool isStaticAddress (const std::string& text)
    {
        const auto slash = text.find ('/');

        if (slash == std::string::npos)
            return UdpSocket::isValidIpv4 (text);

        const auto prefix = text.substr (slash + 1);

        if (prefix.empty() || prefix.size() > 2 || ! std::all_of (prefix.begin(), prefix.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            return false;

        return UdpSocket::isValidIpv4 (text.substr (0, slash)) && std::atoi (prefix.c_str()) <= 32;
    }
} // namespace

// Accepts a numeric argument or text that is a number as a whole, so "1.5" sent as a string works
// like 1.5. Infinity and NaN are refused in both forms.
bool DeviceState::Argument::asNumber (double& out) const
{
    if (isNumber)
    {
        out = number;
        return std::isfinite (number);
    }

    if (! isText || text.empty())
        return false;

    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    while (end != nullptr && (*end == ' ' || *end == '\t'))
        ++end;

    // An end still at the start means no digits were read. "1.5 " passes because trailing blanks
    // were skipped, "1.5dB" fails on the d, and "1e999" fails through errno.
    if (errno != 0 || end == text.c_str() || end == nullptr || *end != '\0' || ! std::isfinite (value))
        return false;

    out = value;
    return true;
}

// The order here is the order stateNames returns, and the type given to each entry decides how
// setFromText reads its value.
DeviceState::DeviceState (std::string firmwareVersion, bool startInLineLevel)
{
    for (const auto& name : bypassNames)
        states.emplace_back (name, StateValue::ofInt (0));

    states.emplace_back ("SpeechDetected", StateValue::ofInt (0));
    states.emplace_back ("ClippingDetected", StateValue::ofInt (0));
    states.emplace_back ("CalibrationStatus", StateValue::ofFloat (0.0f));
    states.emplace_back ("AudioRecorderStatus", StateValue::ofInt (0));
    states.emplace_back ("IntCodedGraphicEqBandGain", StateValue::ofInt (0));
    states.emplace_back ("GraphicEqGains", StateValue::ofString (""));
    states.emplace_back ("AdaptiveGainMin", StateValue::ofFloat (3.0f));
    states.emplace_back ("AdaptiveGainMax", StateValue::ofFloat (9.0f));
    states.emplace_back ("PreAmpState", StateValue::ofInt (1));
    states.emplace_back ("PhantomPowerState", StateValue::ofInt (0));
    states.emplace_back ("DenoiserStrength", StateValue::ofFloat (0.28f));
    states.emplace_back ("LowCutFrequencyInHz", StateValue::ofFloat (155.0f));
    states.emplace_back ("OutputPadMultiplierState", StateValue::ofInt (0));
    states.emplace_back ("QuorvelerVersion", StateValue::ofString (std::move (firmwareVersion)));
    states.emplace_back ("HardwareGain", StateValue::ofFloat (6.0f));
    states.emplace_back ("LineLevelModeActive", StateValue::ofInt (startInLineLevel ? 1 : 0));
    states.emplace_back ("EnableEnglishCalibrationState", StateValue::ofString ("false"));

    // Replaces the empty gains text above with one built from bandGains. It needs the entry to
    // exist, because set does not add names.
    setGainsText();

    if (startInLineLevel)
        setLevelModeDefaults (true);
}

const std::vector<std::string>& DeviceState::stateNames()
{
    // The names come from a throwaway DeviceState, so they cannot drift from the constructor's
    // list. The constructor must therefore not call stateNames: that would re-enter the
    // initialisation of this static.
    static const std::vector<std::string> names = []
    {
        const DeviceState defaults ("", false);
        std::vector<std::string> result;

        for (const auto& entry : defaults.states)
            result.push_back (entry.first);

        return result;
    }();

    return names;
}

// The same three states that setMeters writes; keep the two in step.
const std::array<const char*, 3>& DeviceState::meterNames()
{
    static const std::array<const char*, 3> names { "SpeechDetected", "ClippingDetected", "HardwareGain" };
    return names;
}

// Null for an unknown name. Code below dereferences the result directly for names the constructor
// creates, so removing or renaming a state means checking those uses.
const StateValue* DeviceState::find (const std::string& name) const
{
    for (const auto& entry : states)
        if (entry.first == name)
            return &entry.second;

    return nullptr;
}

StateValue* DeviceState::findMutable (const std::string& name)
{
    return const_cast<StateValue*> (static_cast<const DeviceState*> (this)->find (name));
}

// An unknown name is silently ignored, so a misspelt one in this file would show up only as a
// value that never changes.
void DeviceState::set (const std::string& name, StateValue value)
{
    if (auto* state = findMutable (name))
        *state = std::move (value);
}

// Has to run after each change to bandGains, since GraphicEqGains is a separate text copy of them.
void DeviceState::setGainsText()
{
    std::string text;

    for (size_t i = 0; i < bandGains.size(); ++i)
        text += (i == 0 ? "" : ",") + StateValue::formatNumber (bandGains[i]);

    set ("GraphicEqGains", StateValue::ofString (text));
}

bool DeviceState::applyBandCode (std::int32_t code, Effects& effects)
{
    // The packed form: band index times 100 plus |gain|, negated for a negative gain.
    const auto band = code < -99 ? code / -100 : code / 100;
    // fmod keeps the sign of the code: 305 is band 3 with gain 5, -305 is band 3 with gain -5, and
    // -5 is band 0 with gain -5.
    const auto gain = std::fmod (static_cast<double> (code), 100.0);

    if (band < 0 || band >= numBands)
    {
        effects.notes.push_back ("ignored IntCodedGraphicEqBandGain " + std::to_string (code) + ": band " + std::to_string (band) + " does not exist");
        // Nothing has been changed yet; the false tells setFromText not to report.
        return false;
    }

    bandGains[static_cast<size_t> (band)] = gain;
    set ("IntCodedGraphicEqBandGain", StateValue::ofInt (code));
    setGainsText();
    return true;
}

// The hardware gain is set to the middle of the adaptive range: 0 within -2 to 2 for line level, 6
// within 3 to 9 for mic level.
void DeviceState::setLevelModeDefaults (bool lineLevel)
{
    set ("AdaptiveGainMin", StateValue::ofFloat (lineLevel ? -2.0f : 3.0f));
    set ("AdaptiveGainMax", StateValue::ofFloat (lineLevel ? 2.0f : 9.0f));
    set ("HardwareGain", StateValue::ofFloat (lineLevel ? 0.0f : 6.0f));
}

// Messages that set a state directly, such as the bypasses, report nothing back; the staged
// update, the output pad, the calibration choice and the two buttons name the states to report.
// Refused values mostly leave a note and change nothing.
DeviceState::Effects DeviceState::handleMessage (const std::string& name, const Argument& argument, double nowMs)
{
    Effects effects;
    double number = 0.0;
    const auto hasNumber = argument.asNumber (number);

    if (isBypassName (name))
    {
        // Any number other than zero counts as bypassed, so 0.5 is stored as 1.
        if (hasNumber)
            set (name, StateValue::ofInt (number != 0.0 ? 1 : 0));
        else
            effects.notes.push_back (ignored (name, argument, "not a number"));
    }
    else if (name == "AdaptiveGainMin" || name == "AdaptiveGainMax" || name == "LowCutFrequencyInHz")
    {
        // The limit keeps the value well inside float range. Minimum and maximum are not compared
        // here, so they may cross; updateMeters allows for that.
        if (hasNumber && std::fabs (number) < 1.0e6)
            set (name, StateValue::ofFloat (static_cast<float> (number)));
        else
            effects.notes.push_back (ignored (name, argument, "not a usable number"));
    }
    else if (name == "DenoiserStrength")
    {
        // Out-of-range strengths are pulled in rather than refused: 1.7 is stored as 1.
        if (hasNumber)
            set (name, StateValue::ofFloat (static_cast<float> (std::clamp (number, 0.0, 1.0))));
        else
            effects.notes.push_back (ignored (name, argument, "not a number"));
    }
    else if (name == "IntCodedGraphicEqBandGain")
    {
        if (hasNumber && isWhole (number, INT_MIN, INT_MAX))
            applyBandCode (static_cast<std::int32_t> (number), effects);
        else
            effects.notes.push_back (ignored (name, argument, "not a whole number"));
    }
    else if (name == "ApplyPreAmpState")
    {
        // Held back until UpdateQuorvelerStates, so PreAmpState still shows the old option; a
        // second message before then replaces the first.
        if (hasNumber && isWhole (number, 0, 2))
            stagedPreAmp = static_cast<int> (number);
        else
            effects.notes.push_back (ignored (name, argument, "the pre-amp option is 0, 1 or 2"));
    }
    else if (name == "ApplyPhantomPowerState")
    {
        if (hasNumber)
            stagedPhantom = number != 0.0 ? 1 : 0;
        else
            effects.notes.push_back (ignored (name, argument, "not a number"));
    }
    else if (name == "UpdateQuorvelerStates")
    {
        // The argument is not looked at. Each setting is applied only if staged, -1 meaning that
        // nothing is waiting.
        if (stagedPreAmp >= 0)
            set ("PreAmpState", StateValue::ofInt (stagedPreAmp));

        if (stagedPhantom >= 0)
            set ("PhantomPowerState", StateValue::ofInt (stagedPhantom));

        effects.notes.push_back ("applied staged settings: pre-amp " + find ("PreAmpState")->describe()
                                 + ", phantom power " + find ("PhantomPowerState")->describe());
        // Cleared so that a later update does not apply the same values again over newer ones.
        stagedPreAmp = -1;
        stagedPhantom = -1;
        // Both are reported even when nothing was staged, so the sender gets an answer to every
        // update.
        effects.report = { "PreAmpState", "PhantomPowerState" };
    }
    else if (name == "ApplyOutputPadGainMultiplier")
    {
        if (hasNumber && isWhole (number, 0, 3))
        {
            set ("OutputPadMultiplierState", StateValue::ofInt (static_cast<std::int32_t> (number)));
            effects.report.push_back ("OutputPadMultiplierState");
        }
        else
        {
            effects.notes.push_back (ignored (name, argument, "the output pad option is 0 to 3"));
        }
    }
    else if (name == "ApplyEnableEnglishCalibration")
    {
        const auto& t = argument.text;
        const auto on = (argument.isText && (t == "true" || t == "True" || t == "1")) || (argument.isNumber && number != 0.0);
        const auto off = (argument.isText && (t == "false" || t == "False" || t == "0")) || (argument.isNumber && number == 0.0);

        // Neither on nor off is possible: the text "TRUE" or "1.0" matches no form and is refused,
        // while the number 2 counts as on.
        if (on || off)
        {
            set ("EnableEnglishCalibrationState", StateValue::ofString (on ? "true" : "false"));
            effects.report.push_back ("EnableEnglishCalibrationState");
        }
        else
        {
            effects.notes.push_back (ignored (name, argument, "expected \"true\" or \"false\""));
        }
    }
    else if (name == "CalibrationMultiButton")
    {
        // A press starts a calibration that runs for a while; the release does nothing.
        if (hasNumber && number >= 0.5 && calibrationEndsAtMs < 0.0)
        {
            // The end time doubles as the running flag, negative meaning idle, so a second press
            // during a calibration does not extend it. advance ends it once this time is reached.
            calibrationEndsAtMs = nowMs + calibrationMs;
            set ("CalibrationStatus", StateValue::ofFloat (1.0f));
            effects.report.push_back ("CalibrationStatus");
            effects.notes.push_back ("calibration started");
        }
    }
    else if (name == "AudioRecorderButton")
    {
        // Recorder states: 0 idle, 1 recording stored, 2 recording (3 would be a fault).
        if (hasNumber && number >= 0.5)
        {
            // A press toggles: state 2 goes to 1, and any other state goes to 2.
            const auto recording = find ("AudioRecorderStatus")->intValue == 2;
            set ("AudioRecorderStatus", StateValue::ofInt (recording ? 1 : 2));
            effects.report.push_back ("AudioRecorderStatus");
            effects.notes.push_back (recording ? "recording stopped" : "recording started");
        }
    }
    else if (name == "SwitchLineLevelModeAfterRestart")
    {
        if (hasNumber)
        {
            // Just a mark that finishReboot acts on; sending 0 before the reboot withdraws it.
            levelSwitchMarked = number != 0.0;
            effects.notes.push_back (levelSwitchMarked ? "level mode switch marked for the next reboot"
                                                       : "no level mode switch at the next reboot");
        }
        else
        {
            effects.notes.push_back (ignored (name, argument, "not a number"));
        }
    }
    else if (name == "SetStaticQuorvelIp")
    {
        if (argument.isText && isStaticAddress (argument.text))
            effects.notes.push_back ("new static address " + argument.text + " (simulated: the simulator keeps listening where it is)");
        else
            effects.notes.push_back (ignored (name, argument, "not a dotted IPv4 address with an optional /0 to /32"));
    }
    else
    {
        // States that are only reported, such as PreAmpState or GraphicEqGains, also end up here
        // when sent as messages.
        effects.notes.push_back (ignored (name, argument, "not a message the device takes"));
    }

    return effects;
}

// Unlike handleMessage it skips staging and the DenoiserStrength clamp, so a state can be put
// directly to a value the messages would not give it.
DeviceState::Effects DeviceState::setFromText (const std::string& name, const std::string& valueText)
{
    Effects effects;
    const auto* state = find (name);

    if (state == nullptr)
    {
        effects.notes.push_back ("no state named " + name);
        return effects;
    }

    // Wrapped as a text argument so that typed numbers follow the same rules as asNumber applies
    // to messages.
    Argument argument;
    argument.type = 's';
    argument.isText = true;
    argument.text = valueText;
    double number = 0.0;
    const auto hasNumber = argument.asNumber (number);

    if (name == "IntCodedGraphicEqBandGain")
    {
        // A band code also rewrites the gains text, so both states are reported. The whole-number
        // check must come first, as the cast depends on it.
        if (hasNumber && isWhole (number, INT_MIN, INT_MAX) && applyBandCode (static_cast<std::int32_t> (number), effects))
            effects.report = { name, "GraphicEqGains" };

        return effects;
    }

    if (name == "GraphicEqGains")
    {
        // Same reading as the program: comma-separated numbers, unreadable ones count as 0.
        size_t start = 0;

        // After the last piece start is one past the text, which ends the loop. Bands the text
        // does not reach keep their gains, and values beyond the last band are dropped.
        for (size_t band = 0; band < bandGains.size() && start <= valueText.size(); ++band)
        {
            auto end = valueText.find (',', start);
            end = end == std::string::npos ? valueText.size() : end;
            const auto piece = valueText.substr (start, end - start);

            // An empty piece at the very end is no value: "3," sets band 0 alone, while "3,,5"
            // sets band 1 to 0 because its empty piece is in the middle.
            if (piece.empty() && end == valueText.size())
                break;

            bandGains[band] = std::strtod (piece.c_str(), nullptr);
            start = end + 1;
        }

        setGainsText();
        effects.report.push_back (name);
        return effects;
    }

    // Goes by the type the state already has, so typing a value never turns an integer state into
    // a float or text.
    switch (state->type)
    {
        case 'i':
            if (! hasNumber || ! isWhole (number, INT_MIN, INT_MAX))
            {
                effects.notes.push_back (name + " takes a whole number");
                return effects;
            }

            set (name, StateValue::ofInt (static_cast<std::int32_t> (number)));
            break;

        case 'f':
            if (! hasNumber)
            {
                effects.notes.push_back (name + " takes a number");
                return effects;
            }

            set (name, StateValue::ofFloat (static_cast<float> (number)));
            break;

        default:
            set (name, StateValue::ofString (valueText));
            break;
    }

    effects.report.push_back (name);
    return effects;
}

// nowMs must come from the same clock as the one given to handleMessage, since the end time was
// computed from that.
DeviceState::Effects DeviceState::advance (double nowMs)
{
    Effects effects;

    if (calibrationEndsAtMs >= 0.0 && nowMs >= calibrationEndsAtMs)
    {
        // Back to idle, so the end is reported once and a new press can start another calibration.
        calibrationEndsAtMs = -1.0;
        set ("CalibrationStatus", StateValue::ofFloat (0.0f));
        effects.report.push_back ("CalibrationStatus");
        effects.notes.push_back ("calibration finished");
    }

    return effects;
}

void DeviceState::updateMeters (double seconds)
{
    // A talker: two seconds of speech, one of pause; a short clip every ten seconds;
    // the hardware gain drifts slowly inside the adaptive range.
    const auto speech = std::fmod (seconds, 3.0) < 2.0;
    // At 10 s the talker speaks (10 mod 3 is 1), so a clip shows; 20 s falls in a pause (20 mod 3
    // is 2), so that one is skipped.
    const auto clipping = speech && std::fmod (seconds, 10.0) < 0.3;

    const auto a = static_cast<double> (find ("AdaptiveGainMin")->floatValue);
    const auto b = static_cast<double> (find ("AdaptiveGainMax")->floatValue);
    // Sorted because the two limits are set independently and may be the wrong way round.
    const auto low = std::min (a, b);
    const auto high = std::max (a, b);
    const auto phase = 0.5 + 0.5 * std::sin (2.0 * 3.14159265358979 * seconds / 7.0);
    // The phase swings between 0 and 1 every 7 seconds. With limits 3 and 9 the gain is 6 at 0 s
    // and 9 at 1.75 s, rounded to one decimal.
    const auto gain = std::round ((low + (high - low) * phase) * 10.0) / 10.0;

    setMeters (speech ? 1 : 0, clipping ? 1 : 0, static_cast<float> (gain));
}

void DeviceState::setMeters (std::int32_t speech, std::int32_t clipping, float hardwareGain)
{
    set ("SpeechDetected", StateValue::ofInt (speech));
    set ("ClippingDetected", StateValue::ofInt (clipping));
    set ("HardwareGain", StateValue::ofFloat (hardwareGain));
}

// Bypasses, gains and applied settings are kept. levelSwitchMarked must survive too, because
// finishReboot reads it.
void DeviceState::beginReboot()
{
    // What lives only in RAM is gone after a reboot.
    stagedPreAmp = -1;
    stagedPhantom = -1;
    // Without this, advance would later announce the end of a calibration that the reboot cut off.
    calibrationEndsAtMs = -1.0;
    set ("CalibrationStatus", StateValue::ofFloat (0.0f));
    set ("AudioRecorderStatus", StateValue::ofInt (0));
    set ("SpeechDetected", StateValue::ofInt (0));
    set ("ClippingDetected", StateValue::ofInt (0));
}

// Completes what beginReboot started. The report list stays empty here, so announcing the states
// afterwards is left to the caller.
DeviceState::Effects DeviceState::finishReboot()
{
    Effects effects;

    if (levelSwitchMarked)
    {
        // The mode flips: a stored 0 means mic level now, so the device comes back in line level.
        const auto lineLevel = find ("LineLevelModeActive")->intValue == 0;
        set ("LineLevelModeActive", StateValue::ofInt (lineLevel ? 1 : 0));
        // The adaptive limits set by the user are replaced, as the two modes use different ranges.
        setLevelModeDefaults (lineLevel);
        // One mark is good for one switch; the next reboot leaves the mode alone.
        levelSwitchMarked = false;
        effects.notes.push_back (lineLevel ? "rebooted into line-level mode" : "rebooted into mic-level mode");
    }
    else
    {
        effects.notes.push_back ("rebooted, level mode unchanged");
    }

    return effects;
}
