#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>

// The equaliser's 23 band gains as the device's link keeps them, whether or
// not a window shows the device. A band takes a gain as the equaliser's slider
// does (whole dB, -9 to 6); a band whose gain really changed through a report
// (the gains text or one band's integer) writes both wire forms back a moment
// later, one message-loop turn per band, as the slider's own notification did:
// the rebuilt gains text and the band's integer, which the link then sends.
class EqualiserBands
{
public:
    explicit EqualiserBands (juce::ValueTree& deviceStates);
    ~EqualiserBands();

    static constexpr int numBands = 23;

    // Each band's centre frequency in Hz, as its column is headed.
    static const juce::StringArray& bandFrequencies();

    // A change of the gains text or of one band's integer in the device state tree.
    void gainsTextChanged (const juce::String& text);
    void bandCodeChanged (int code);

    // The user moved a band's slider to this gain, and is about to write both
    // forms: the band has its gain already and writes nothing back.
    void takeUserGain (int band, double gain);

    // The gain of a band as the slider shows it.
    double getGain (int band) const { return gains[(size_t) band]; }

    // Runs each write-back; the link marks what follows as its own doing.
    std::function<void (const std::function<void()>&)> runWriteBack;

    // A gain as the slider takes it: snapped to whole dB and kept within -9 to 6.
    static double asSliderTakesIt (double gain);

private:
    struct Notifier;

    void setGain (int band, double gain);
    void writeBack (int band);

    juce::ValueTree states;
    std::array<double, numBands> gains {};
    std::array<std::unique_ptr<Notifier>, numBands> notifiers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualiserBands)
};
