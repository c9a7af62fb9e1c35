/*
 * Turns one OSC message into a request, or into the reason it is refused. parse tries the fixed
 * addresses first, then splits what is left into a device and a name. It checks form, names and
 * ports, but a set's value leaves it unchecked, because the limits depend on the line level mode,
 * which parse is not told. checkValue is the second step: it needs the setting's row and that
 * mode, and must have accepted the value before it is used. Nothing is kept between calls.
 */
#include "remote/RemoteRequest.h"

#include "link/StateIdentifiers.h"

#include <cmath>

namespace RemoteRequest
{
    namespace
    {
        namespace Q = QuorvelStatePropertyIds;
        namespace G = GuiComponentPropertyIds;

        juce::String quoted (const juce::String& text)
        {
            // Outside text goes back to its sender only, shortened and without control characters.
            juce::String out;

            // The length limit is tested before each character is taken, so 80 characters come
            // back whole and 81 come back as the first 80 plus three dots.
            for (auto p = text.getCharPointer(); ! p.isEmpty() && out.length() < maxQuotedLength;)
            {
                const auto c = p.getAndAdvance();
                out += (c < 0x20 || c == 0x7f) ? juce::juce_wchar ('?') : c;
            }

            return text.length() > maxQuotedLength ? out + "..." : out;
        }

        Parsed fail (const juce::String& reason)
        {
            Parsed p;
            p.error = reason;
            return p;
        }

        Parsed accept (Request request)
        {
            Parsed p;
            p.ok = true;
            p.request = std::move (request);
            return p;
        }

        // An int32, or a float32 with a whole value.
        bool readWhole (const juce::OSCArgument& argument, juce::int64& result)
        {
            if (argument.isInt32())
            {
                result = argument.getInt32();
                return true;
            }

            if (argument.isFloat32())
            {
                const auto v = (double) argument.getFloat32();

                // A fraction is refused rather than rounded: 3.0 reads as 3, 3.5 does not. The
                // bound keeps the cast below within range of an int64. It applies to floats only;
                // an int32 is taken as it is.
                if (! std::isfinite (v) || v != std::floor (v) || std::abs (v) > 1.0e9)
                    return false;

                result = (juce::int64) v;
                return true;
            }

            return false;
        }

        bool readNumber (const juce::OSCArgument& argument, double& result)
        {
            // An int is welcome where a float is expected. result is written even for an infinity
            // or NaN that then makes this return false, so the return value has to be looked at
            // first.
            if (argument.isInt32())
                result = argument.getInt32();
            else if (argument.isFloat32())
                result = argument.getFloat32();
            else
                return false;

            return std::isfinite (result);
        }

        juce::String numberText (double v)
        {
            // A whole limit is shown without decimals: 1.0 becomes "1", while 0.5 stays "0.5".
            return v == std::floor (v) ? juce::String ((juce::int64) v) : juce::String (v);
        }

        // This setting packs a band and a gain into one number, so its plain limits say too
        // little. Both functions that use this test do so before they look at the kind.
        bool isBandCode (const DeviceSettings::Setting& setting)
        {
            return setting.name == Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN.toString();
        }

        constexpr int lowestBandGain = -9, highestBandGain = 6;
    } // namespace

    bool isDevicePart (const juce::String& text)
    {
        // Form only: whether such a device exists is left to the caller. As a slash is refused, a
        // device that passes is a single part of an address.
        if (text.isEmpty() || text.length() > 64)
            return false;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
                return false;
        }

        return true;
    }

    const DeviceSettings::Setting* findSettable (const juce::String& name)
    {
        const auto* setting = DeviceSettings::find (name);
        return setting != nullptr && setting->userSettable ? setting : nullptr;
    }

    const DeviceSettings::Setting* findReadable (const juce::String& name)
    {
        const auto* setting = DeviceSettings::find (name);

        // The null test has to come first: only a name found in the table is made into an
        // Identifier, which may not be empty and whose text goes into JUCE's string pool.
        if (setting == nullptr || setting->route == DeviceSettings::Route::message
            || juce::Identifier (name) == G::SWITCH_LINE_LEVEL_MODE_AFTER_RESTART)
            return nullptr;

        return setting;
    }

    juce::String describeWhatItTakes (const DeviceSettings::Setting& setting, bool lineLevelMode)
    {
        using DeviceSettings::Kind;
        // The same setting can have another range in line level mode, so the mode given here must
        // be the one the value is checked with.
        const auto& limits = setting.limits (lineLevelMode);
        const auto range = numberText (limits.lowest) + ".." + numberText (limits.highest);

        if (isBandCode (setting))
            return setting.name + " takes an int: band 0.." + juce::String (DeviceSettings::numBands - 1)
                   + " times 100 plus the gain's size, signed as the gain " + juce::String (lowestBandGain) + ".."
                   + juce::String (highestBandGain);

        switch (setting.kind)
        {
            case Kind::flag:
            case Kind::textFlag: return setting.name + " takes 0 or 1";
            case Kind::option: return setting.name + " takes a whole number " + range;
            case Kind::number: return setting.name + " takes a float " + range;
            // These kinds have no single value to send, so they end in the same refusal that
            // checkValue falls through to.
            case Kind::bandGains:
            case Kind::text:
            default: break;
        }

        return setting.name + " cannot be set";
    }

    juce::String checkValue (const DeviceSettings::Setting& setting, const juce::OSCArgument& value,
                             bool lineLevelMode, double& result)
    {
        using DeviceSettings::Kind;
        // The reason is built from the same limits the checks use, so the two agree. result is
        // written only on success; after a refusal it still holds what the caller put there.
        const auto refusal = describeWhatItTakes (setting, lineLevelMode);

        if (isBandCode (setting))
        {
            juce::int64 code = 0;

            // The bound is the highest band with the largest two-digit size. The absolute value is
            // taken in 64 bits, so even the lowest int32 does not overflow.
            if (! readWhole (value, code) || std::abs (code) > (DeviceSettings::numBands - 1) * 100 + 99)
                return refusal;

            // The last two digits are the gain's size and the sign of the whole code is its sign:
            // -209 means band 2 with gain -9, and -5 means band 0 with gain -5. A code ending in
            // 07 is refused when positive, since 7 is above 6.
            const auto magnitude = (int) (std::abs (code) % 100);
            const auto gain = code < 0 ? -magnitude : magnitude;

            if (gain < lowestBandGain || gain > highestBandGain)
                return refusal;

            // The whole code is handed on, not the gain, as the band would be lost otherwise.
            result = (double) code;
            return {};
        }

        const auto& limits = setting.limits (lineLevelMode);

        if (setting.kind == Kind::flag || setting.kind == Kind::textFlag || setting.kind == Kind::option)
        {
            juce::int64 whole = 0;

            // Through readWhole a float 1.0 counts as 1 here, and 0.5 is refused before the limits
            // are looked at.
            if (! readWhole (value, whole) || ! limits.contains ((double) whole))
                return refusal;

            result = (double) whole;
            return {};
        }

        if (setting.kind == Kind::number)
        {
            double number = 0.0;

            if (! readNumber (value, number) || ! limits.contains (number))
                return refusal;

            // The window's sliders move in whole steps of what they show
            // (percent for the denoiser), so a value lands where a slider can be.
            const auto scale = setting.screenScale;
            // With a scale of 100, 0.347 becomes 34.7, rounds to 35 and ends as 0.35. The scale
            // must not be zero.
            result = std::round (number * scale) / scale;
            return {};
        }

        return refusal;
    }

    Parsed parse (const juce::String& address, const juce::OSCMessage& message)
    {
        if (! address.startsWith (prefix))
            return fail ("unknown address " + quoted (address));

        const auto rest = address.substring (prefix.length());

        // The fixed words are compared with the whole rest, so a device named "get" can still be
        // reached as "get/" and a name.
        if (rest == "subscribe")
        {
            Request r;
            r.verb = Verb::subscribe;

            if (message.size() > 0)
            {
                juce::int64 port = 0;

                // The range is tested on the wide number, before it is narrowed to an int. Without
                // an argument replyPort stays 0, and arguments after the first are ignored.
                if (! readWhole (message[0], port) || port < 1 || port > 65535)
                    return fail ("subscribe takes a port 1..65535");

                r.replyPort = (int) port;
            }

            return accept (r);
        }

        if (rest == "unsubscribe")
        {
            Request r;
            r.verb = Verb::unsubscribe;

            if (message.size() > 0)
            {
                juce::int64 port = 0;

                if (! readWhole (message[0], port) || port < 1 || port > 65535)
                    return fail ("unsubscribe takes a port 1..65535");

                r.replyPort = (int) port;
            }

            return accept (r);
        }

        if (rest == "get")
        {
            // The count is tested first, so both arguments exist when they are read below.
            if (message.size() != 2 || ! message[1].isString())
                return fail ("get takes a device and a name");

            Request r;
            r.verb = Verb::get;
            juce::int64 number = 0;

            // A device number may come as text or as a number: "2", 2 and 2.0 end up as the same
            // text and pass the same test.
            if (message[0].isString())
                r.device = message[0].getString();
            else if (readWhole (message[0], number))
                r.device = juce::String (number);
            else
                return fail ("get takes a device and a name");

            if (! isDevicePart (r.device))
                return fail ("unknown device " + quoted (r.device));

            // Unlike the name of a set, this one is not looked up here, so the caller must expect
            // an unknown name.
            r.name = message[1].getString();
            return accept (r);
        }

        const auto slash = rest.indexOfChar ('/');

        // Exactly one slash with text on both sides is needed: "2", "/apply", "2/a/b" and "2/" are
        // all refused.
        if (slash <= 0 || rest.indexOfChar (slash + 1, '/') >= 0 || slash == rest.length() - 1)
            return fail ("unknown address " + quoted (address));

        Request r;
        r.device = rest.substring (0, slash);
        r.name = rest.substring (slash + 1);

        if (! isDevicePart (r.device))
            return fail ("unknown device " + quoted (r.device));

        // The two commands are taken before the settings table is asked, so a setting with either
        // name could not be reached. Arguments to apply are ignored.
        if (r.name == "apply")
        {
            r.verb = Verb::apply;
            r.name = {};
            return accept (r);
        }

        if (r.name == "preset")
        {
            if (message.size() != 1 || ! message[0].isString())
                return fail ("preset takes a preset name");

            r.verb = Verb::preset;
            // The text is passed on as sent, and may be empty.
            r.name = message[0].getString();
            return accept (r);
        }

        r.verb = Verb::set;

        if (findSettable (r.name) == nullptr)
        {
            // A known name that is not settable gets its own answer. An unknown one goes through
            // quoted, because its length and characters are the sender's choice.
            if (findReadable (r.name) != nullptr || r.name == "status" || r.name == "connected")
                return fail (r.name + " cannot be set");

            return fail ("unknown name " + quoted (r.name));
        }

        // The mode is not known here, so the range in this answer is the one outside line level
        // mode. The row was found just above, so it is not null.
        if (message.size() != 1)
            return fail (describeWhatItTakes (*findSettable (r.name), false));

        r.value.emplace (message[0]);
        return accept (r);
    }
} // namespace RemoteRequest
