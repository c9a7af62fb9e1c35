/*
 * Holds the band gains and turns reported changes into delayed write-backs to the device state
 * tree. Text and integer reports both end in setGain, which stores the snapped value and triggers
 * that band's Notifier; its callback runs writeBack, through runWriteBack when one is set. Since
 * an unchanged gain triggers nothing, a written value that comes back as a report ends there.
 */
#include "link/EqualiserBands.h"

#include "link/GraphicEqWire.h"
#include "link/StateIdentifiers.h"

#include <cmath>

// One band's pending write-back: posted once however often the band changes
// before the message loop gets to it, as a slider's asynchronous notification.
struct EqualiserBands::Notifier : public juce::AsyncUpdater
{
    Notifier (EqualiserBands& o, int b) : owner (o), band (b) {}
    ~Notifier() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override
    {
        if (owner.runWriteBack != nullptr)
            owner.runWriteBack ([this] { owner.writeBack (band); });
        else
            owner.writeBack (band);
    }

    EqualiserBands& owner;
    const int band;
};

EqualiserBands::EqualiserBands (juce::ValueTree& deviceStates)
    : states (deviceStates)
{
    for (int band = 0; band < numBands; ++band)
        notifiers[(size_t) band] = std::make_unique<Notifier> (*this, band);
}

// Defined here because unique_ptr needs the complete Notifier to delete it.
EqualiserBands::~EqualiserBands() = default;

const juce::StringArray& EqualiserBands::bandFrequencies()
{
    static const juce::StringArray frequencies { "63", "80", "100", "125", "160", "200", "250", "315", "400", "500", "630", "800",
                                                 "1000", "1250", "1600", "2000", "2500", "3150", "4000", "5000", "6300", "8000", "10000" };
    return frequencies;
}

double EqualiserBands::asSliderTakesIt (double gain)
{
    constexpr double lowest = -9.0, highest = 6.0;
    // Halves round up: 2.5 gives -9 + floor (12.0) = 3, and -2.5 gives -9 + floor (7.0) = -2.
    const auto snapped = lowest + std::floor ((gain - lowest) + 0.5);
    return snapped <= lowest ? lowest : (snapped >= highest ? highest : snapped);
}

void EqualiserBands::setGain (int band, double gain)
{
    const auto taken = asSliderTakesIt (gain);

    if (taken == gains[(size_t) band])
        return;

    gains[(size_t) band] = taken;
    notifiers[(size_t) band]->triggerAsyncUpdate();
}

void EqualiserBands::takeUserGain (int band, double gain)
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    gains[(size_t) band] = asSliderTakesIt (gain);
    // Drops a write-back still pending from an earlier report, which would otherwise write both
    // forms once more.
    notifiers[(size_t) band]->cancelPendingUpdate();
}

void EqualiserBands::gainsTextChanged (const juce::String& text)
{
    const auto parsed = GraphicEqWire::parseGains (text);
    // A short text leaves the remaining bands unchanged, and numbers beyond the last band are
    // ignored.
    const auto count = juce::jmin ((int) parsed.size(), numBands);

    for (int band = 0; band < count; ++band)
        setGain (band, (double) parsed[(size_t) band]);
}

void EqualiserBands::bandCodeChanged (int code)
{
    const auto decoded = GraphicEqWire::decodeBandGain (code);

    // Only the upper bound needs a test, as decodeBandGain never yields a negative band.
    if (decoded.band < numBands)
        setGain (decoded.band, decoded.gain);
}

void EqualiserBands::writeBack (int band)
{
    juce::String text;

    for (const auto gain : gains)
        text << GraphicEqWire::formatGain ((float) gain) << ",";

    // Built before the first setProperty, whose listeners run synchronously and could change the
    // gains. The cast loses nothing, as stored gains are whole.
    const auto code = GraphicEqWire::encodeBandGain (band, (int) gains[(size_t) band]);

    states.setProperty (QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS, text.dropLastCharacters (1), nullptr);
    states.setProperty (QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN, code, nullptr);
}
