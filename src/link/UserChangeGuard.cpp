/*
 * Keeps a value the user has just set from being undone by device reports that were already on
 * their way. A change to the state tree outside a device write starts a record; later reports are
 * compared with it and are taken, held back, or answered by sending the user's value again.
 * acceptReport judges reports, valueTreePropertyChanged follows what was written, and
 * heartbeatTick resends when no report comes. A record ends when the device agrees, when another
 * value replaces it, or when the time for agreement runs out.
 */
#include "link/UserChangeGuard.h"

#include "link/DeviceSettings.h"
#include "link/StateIdentifiers.h"

#include <cmath>

namespace
{
    namespace Ids = QuorvelStatePropertyIds;

    // The tolerance is 0.00001 up to a magnitude of 1 and grows with a above that: at 1000 it is
    // 0.01. So 0.1 still equals its float32 form, which is off by about 0.0000000015.
    bool sameValue (double a, double b)
    {
        // Both sides went through float32 on the wire or in the dispatcher.
        return std::abs (a - b) <= 1.0e-5 * juce::jmax (1.0, std::abs (a));
    }

    // The numbers of a gains text, read as the equaliser reads them.
    juce::Array<double> parseGains (const juce::StringArray& pieces)
    {
        juce::Array<double> gains;

        for (int i = 0; i < pieces.size(); ++i)
        {
            // A trailing comma adds no band: "1,2," gives two gains. An empty piece in the middle
            // counts as 0, so the bands after it keep their positions.
            if (i == pieces.size() - 1 && pieces[i].isEmpty())
                break;

            const auto value = (double) pieces[i].getFloatValue();
            // A NaN would differ from every value in sameValue, so its band could never be
            // confirmed.
            gains.add (std::isnan (value) ? 0.0 : value);
        }

        return gains;
    }

    juce::StringArray splitGains (const juce::String& text)
    {
        juce::StringArray pieces;

        if (text.isNotEmpty())
            pieces.addTokens (text, ",", {});

        return pieces;
    }

    struct BandGain
    {
        int band;
        double gain;
    };

    // Integer division drops the gain and fmod keeps it with its sign: 1205 is band 12 at 5, -1205
    // is band 12 at -5, and -5 is band 0 at -5. The band is never negative, but callers must check
    // its upper limit.
    BandGain decodeBandGain (int code)
    {
        return { code < -99 ? code / -100 : code / 100, std::fmod ((double) code, 100.0) };
    }

    // The inverse of decodeBandGain, for gains from -99 to 99. A larger gain would spill into the
    // band: band 2 at 100 gives 300, which reads back as band 3 at 0.
    int encodeBandGain (int band, int gain)
    {
        return gain >= 0 ? 100 * band + gain : -(100 * band - gain);
    }

    juce::String formatGain (double gain)
    {
        return gain == std::floor (gain) ? juce::String ((int) gain) : juce::String (gain);
    }
} // namespace

UserChangeGuard::UserChangeGuard (juce::ValueTree& deviceStates)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      states (deviceStates)
{
    states.addListener (this);
}

UserChangeGuard::~UserChangeGuard()
{
    states.removeListener (this);
}

bool UserChangeGuard::isGuarded (const juce::Identifier& name)
{
    return DeviceSettings::isGuarded (name);
}

double UserChangeGuard::normalise (const juce::Identifier& name, const juce::var& value)
{
    // Each as the dispatcher reads it.
    return DeviceSettings::normalise (name, value);
}

double UserChangeGuard::now() const
{
    return clock();
}

void UserChangeGuard::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;

    if (! enabled)
        forgetUserValues();
}

// The held flags stay as they are, so a control the user is still holding remains held and its
// next value is guarded.
void UserChangeGuard::forgetUserValues()
{
    for (auto& entry : records)
        entry.second.active = entry.second.refused = false;

    for (auto& r : bandRecords)
        r.active = r.refused = false;
}

void UserChangeGuard::record (Record& r, double value)
{
    r.active = true;
    r.refused = false;
    r.value = value;
    r.since = now();
    r.settleUntil = r.since + settleMilliseconds;
}

// Both times start again when the user lets go. Otherwise, after a long hold, the time for
// agreement could already be over and the first differing report would win.
void UserChangeGuard::release (Record& r)
{
    r.held = false;

    if (r.active)
    {
        r.since = now();
        r.settleUntil = r.since + settleMilliseconds;
    }
}

void UserChangeGuard::noteUserValue (const juce::Identifier& name, const juce::var& value)
{
    if (enabled && isGuarded (name))
        record (records[name.toString()], normalise (name, value));
}

void UserChangeGuard::setHeld (const juce::Identifier& name, bool held)
{
    if (! isGuarded (name))
        return;

    auto& r = records[name.toString()];

    if (held)
        r.held = true;
    else
        release (r);
}

void UserChangeGuard::setBandHeld (int band, bool held)
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    auto& r = bandRecords[(size_t) band];

    if (held)
        r.held = true;
    else
        release (r);
}

// Compares one report with the user's value. A match is taken. A differing report is held back
// while the control is held or the settle time runs; after that it causes a resend, at most one
// per settle time, until the time for agreement is over and the device's value is taken. It
// changes the record, so it must be called once per report.
UserChangeGuard::Decision UserChangeGuard::decide (Record& r, double reported, const juce::Identifier& name, int band)
{
    if (! r.active)
    {
        // The first word of a device that kept its own value: shown, not sent back.
        if (r.refused)
        {
            r.refused = false;
            unechoed = name;
        }

        return Decision::take;
    }

    if (sameValue (reported, r.value))
    {
        // While the control is held a match does not end the record, since reports of earlier
        // positions may still follow.
        if (! r.held)
            r.active = false; // confirmed

        return Decision::take;
    }

    if (r.held || now() < r.settleUntil)
        return Decision::holdBack;

    if (now() >= r.since + agreementMilliseconds)
    {
        // The device has refused or clamped the value: its word counts.
        giveUp (r, name, band);
        // giveUp sets this flag to let the next report through, but this report is already that
        // one.
        r.refused = false;
        unechoed = name;
        return Decision::take;
    }

    // Only the settle time is renewed. since stays, so resending cannot put off the end of the
    // time for agreement.
    r.settleUntil = now() + settleMilliseconds;
    return Decision::resendAndHoldBack;
}

void UserChangeGuard::giveUp (Record& r, const juce::Identifier& name, int band)
{
    r.active = false;
    r.refused = true;

    if (refused != nullptr)
        refused (name, band);
}

// The counterpart of decide for when no report arrives. Both use settleUntil, so a resend by one
// delays the next resend by the other.
bool UserChangeGuard::isResendDue (Record& r, const juce::Identifier& name, int band)
{
    if (! r.active || r.held || now() < r.settleUntil)
        return false;

    // Past the time for agreement nothing more goes; the device's next report counts.
    if (now() >= r.since + agreementMilliseconds)
    {
        giveUp (r, name, band);
        return false;
    }

    r.settleUntil = now() + settleMilliseconds;
    return true;
}

void UserChangeGuard::heartbeatTick()
{
    if (! enabled)
        return;

    for (auto& [name, r] : records)
        if (isResendDue (r, juce::Identifier (name), -1))
            sendUserValue (juce::Identifier (name), r);

    for (int band = 0; band < numBands; ++band)
        if (isResendDue (bandRecords[(size_t) band], Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN, band))
            sendUserBand (band, bandRecords[(size_t) band]);
}

void UserChangeGuard::sendUserValue (const juce::Identifier& name, const Record& r)
{
    if (resend == nullptr)
        return;

    // The way the value first went out: live settings by their own name, the
    // output pad and English calibration under the names the panel sends.
    const auto* setting = DeviceSettings::find (name);

    if (setting == nullptr)
        return;

    // The type passed on sets the wire type: flags and plain settings go as doubles, options and
    // text flags as text. An option at 2.0 goes out as "2"; one without an activeName falls to the
    // last branch as a number.
    if (setting->kind == DeviceSettings::Kind::flag)
        resend (name.toString(), r.value != 0.0 ? 1.0 : 0.0);
    else if (setting->kind == DeviceSettings::Kind::option && setting->activeName.isNotEmpty())
        resend (setting->activeName, juce::String ((int) r.value));
    else if (setting->kind == DeviceSettings::Kind::textFlag)
        resend (setting->activeName, r.value != 0.0 ? "true" : "false");
    else
        resend (name.toString(), r.value);
}

void UserChangeGuard::sendUserBand (int band, const Record& r)
{
    if (resend != nullptr)
        resend (Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN.toString(), encodeBandGain (band, (int) r.value));
}

bool UserChangeGuard::acceptReport (const juce::Identifier& name, juce::var& value)
{
    if (! enabled)
        return true;

    if (name == Ids::GRAPHIC_EQ_GAINS)
        return acceptGainsText (value);

    if (name == Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN)
    {
        const auto decoded = decodeBandGain ((int) value);

        if (! juce::isPositiveAndBelow (decoded.band, numBands))
            return true;

        auto& r = bandRecords[(size_t) decoded.band];
        const auto decision = decide (r, decoded.gain, name, decoded.band);

        if (decision == Decision::resendAndHoldBack)
            sendUserBand (decoded.band, r);

        return decision == Decision::take;
    }

    if (! isGuarded (name))
        return true;

    // find, unlike operator[], adds no record for a setting the user has not touched.
    const auto found = records.find (name.toString());

    if (found == records.end())
        return true;

    const auto decision = decide (found->second, normalise (name, value), name, -1);

    if (decision == Decision::resendAndHoldBack)
        sendUserValue (name, found->second);

    return decision == Decision::take;
}

// The text is always accepted, since holding it back would also lose the bands the user did not
// move. If band 1 was just set to 4 and the device reports "0,0,0", the tree gets "0,4,0". With no
// band to keep, the text stays exactly as reported.
bool UserChangeGuard::acceptGainsText (juce::var& value)
{
    // Bands the user just moved keep the user's gain; the others take the report.
    auto pieces = splitGains (value.toString());
    const auto gains = parseGains (pieces);
    auto changed = false;

    for (int band = 0; band < juce::jmin (gains.size(), numBands); ++band)
    {
        auto& r = bandRecords[(size_t) band];
        const auto decision = decide (r, gains[band], Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN, band);

        if (decision == Decision::take)
            continue;

        if (decision == Decision::resendAndHoldBack)
            sendUserBand (band, r);

        pieces.set (band, formatGain (r.value));
        changed = true;
    }

    if (changed)
        value = pieces.joinIntoString (",");

    return true;
}

// Finds the bands that moved by comparing with shownGains, which follows every text written,
// whoever wrote it. If the tree held "0,0,0" and the user's text is "0,3,0", only band 1 gets a
// record.
void UserChangeGuard::takeGainsText (const juce::String& text, bool fromUser)
{
    const auto gains = parseGains (splitGains (text));

    for (int band = 0; band < juce::jmin (gains.size(), numBands); ++band)
    {
        auto& r = bandRecords[(size_t) band];
        auto& shown = shownGains[(size_t) band];

        // The equaliser rewrites the whole text whenever a band slider moves,
        // also when a report moved it; only bands that differ from what the
        // tree last held are the user's.
        if (fromUser && enabled && ! sameValue (gains[band], shown))
            record (r, gains[band]);
        else if (! fromUser && r.active && ! sameValue (gains[band], r.value))
            r.active = false;

        shown = gains[band];
    }
}

void UserChangeGuard::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The callback also comes for child trees and for a property being removed; neither is a new
    // value.
    if (tree != states || ! tree.hasProperty (property))
        return;

    const auto fromUser = deviceWriteDepth == 0;

    if (property == Ids::GRAPHIC_EQ_GAINS)
    {
        takeGainsText (tree[property].toString(), fromUser);
        return;
    }

    if (property == Ids::INT_CODED_GRAPHIC_EQ_BAND_GAIN)
    {
        // The user's band moves are seen in the gains text written with them.
        const auto decoded = decodeBandGain ((int) tree[property]);

        if (! fromUser && juce::isPositiveAndBelow (decoded.band, numBands))
        {
            auto& r = bandRecords[(size_t) decoded.band];

            if (r.active && ! sameValue (decoded.gain, r.value))
                r.active = false;

            // When the gains text is rewritten later to include this band, the comparison in
            // takeGainsText finds no difference and does not take it for a user's move.
            shownGains[(size_t) decoded.band] = decoded.gain;
        }

        return;
    }

    if (! isGuarded (property))
        return;

    const auto value = normalise (property, tree[property]);

    if (fromUser)
    {
        if (enabled)
            record (records[property.toString()], value);

        return;
    }

    // A value the device side wrote (a report, or what handling it set) replaces the user's.
    const auto found = records.find (property.toString());

    if (found != records.end() && found->second.active && ! sameValue (value, found->second.value))
        found->second.active = false;
}
