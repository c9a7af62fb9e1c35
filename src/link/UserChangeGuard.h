#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <map>

// Keeps the user's last setting of a live property from being undone by a
// device report that was on its way while the user changed it.
//
// The device is asked for all its states every heartbeat, and a report it made
// before the user's value reached it can arrive after the user's change. Left
// alone, the dispatcher would show that old value and echo it, and the device
// would end on it. So a report that differs from the user's value is held back
// (not stored, so neither shown nor echoed) while the user holds the control
// and for a settle time after the last change. A report equal to the user's
// value ends the settle time. Until the device reports the user's value, the
// value goes again on each differing report after the settle time and at each
// heartbeat (datagrams get lost both ways, the resends too). A device that
// still reports otherwise three heartbeat periods after the user's last word
// has refused or clamped the value: its value is shown and kept, without
// being sent back to it, and the owner is told which setting it did not take.
//
// Every write to the device state tree that does not come from a device report
// is the user's (sliders, toggles, equaliser bands, presets); the output pad and
// English calibration are sent from the GUI tree and are told here by their panel.
// The equaliser is watched per band in both of its wire forms.
class UserChangeGuard : private juce::ValueTree::Listener
{
public:
    explicit UserChangeGuard (juce::ValueTree& deviceStates);
    ~UserChangeGuard() override;

    // A device report is about to be stored: false holds it back. A gains text
    // may come back changed, carrying the user's values for the guarded bands.
    bool acceptReport (const juce::Identifier& name, juce::var& value);

    // Tree writes made while this object lives come from a device report.
    struct ScopedDeviceWrite
    {
        explicit ScopedDeviceWrite (UserChangeGuard& g) : guard (g) { ++guard.deviceWriteDepth; }

        ~ScopedDeviceWrite()
        {
            if (--guard.deviceWriteDepth == 0)
                guard.unechoed = {};
        }

        UserChangeGuard& guard;
    };

    // Whether a device report is being stored right now.
    bool isStoringDeviceReport() const noexcept { return deviceWriteDepth > 0; }

    // Whether the report being stored is a value the device kept against the
    // user's: it is shown, but sending it back would only repeat the device.
    bool isUnechoed (const juce::Identifier& name) const noexcept { return deviceWriteDepth > 0 && name == unechoed; }

    // A change the user made outside the device state tree, under the name the
    // device reports it by (OutputPadMultiplierState, EnableEnglishCalibrationState).
    void noteUserValue (const juce::Identifier& name, const juce::var& value);

    // The user holds a control (mouse down on a slider, thumb or band).
    void setHeld (const juce::Identifier& name, bool held);
    void setBandHeld (int band, bool held);

    // Forgets the user's values, as when the link is opened or closed.
    void forgetUserValues();

    // A heartbeat tick of a live link, before its state request: every user's
    // value the device has not yet reported goes again, so that the answer
    // to the request can confirm it.
    void heartbeatTick();

    // Test seam: off, every report is stored as it comes.
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const { return enabled; }

    // Sends one value to the device; set by the owner. The name is the one the
    // device takes; the value a double (sent as float), an int or a String.
    std::function<void (const juce::String& name, const juce::var& value)> resend;

    // Told when the device has not taken the user's value of a setting: its
    // name, and the band (0 to 22) for an equaliser band, otherwise -1.
    std::function<void (const juce::Identifier& name, int band)> refused;

    // Milliseconds; replaceable so tests can step time.
    std::function<double()> clock;

    // The answer window bounds the round trip: a device slower than this is
    // taken as gone, so no report made before it had the user's value comes later.
    static constexpr double settleMilliseconds = 400.0;

    // How long after the user's last word the device may disagree before its
    // value counts: three heartbeat periods.
    static constexpr double agreementMilliseconds = 3 * 1200.0;
    static constexpr int numBands = 23;

    static bool isGuarded (const juce::Identifier& name);

private:
    struct Record
    {
        bool active = false; // holds a user's value not yet confirmed
        double value = 0.0;
        bool held = false;
        double since = 0.0; // the user's last word: the change, or letting go of the control
        double settleUntil = 0.0;
        bool refused = false; // given up on: the device's next differing report is its own word
    };

    enum class Decision
    {
        take,
        holdBack,
        resendAndHoldBack
    };

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    Decision decide (Record& record, double reported, const juce::Identifier& name, int band);
    void giveUp (Record& record, const juce::Identifier& name, int band);
    bool isResendDue (Record& record, const juce::Identifier& name, int band);
    void record (Record& r, double value);
    void release (Record& r);
    void sendUserValue (const juce::Identifier& name, const Record& r);
    void sendUserBand (int band, const Record& r);
    bool acceptGainsText (juce::var& value);
    void takeGainsText (const juce::String& text, bool fromUser);

    static double normalise (const juce::Identifier& name, const juce::var& value);
    double now() const;

    juce::ValueTree states;
    std::map<juce::String, Record> records;
    std::array<Record, numBands> bandRecords;
    std::array<double, numBands> shownGains {}; // the gains text last written to the tree, per band
    int deviceWriteDepth = 0;
    juce::Identifier unechoed; // while a report is stored
    bool enabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserChangeGuard)
};
