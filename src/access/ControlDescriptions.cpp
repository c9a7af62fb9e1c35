/*
 * Walks through the panels of an existing main window and gives their controls accessible titles,
 * then sets the double-click values of the sliders. The equaliser bands return to 0, while
 * denoiser and low cut take theirs from the first child of the preset holder. The presets must
 * therefore be loaded before apply runs, or the fallback values are used.
 */
#include "access/ControlDescriptions.h"

#include "app/MainComponent.h"

namespace ControlDescriptions
{
    void apply (MainComponent& main)
    {
        main.header.presetBox.setTitle ("Preset");

        auto& connection = main.connectionPanel;
        connection.quorvelIpLabel.setTitle ("quorvel IP-Address");
        connection.computerIpComboBox.setTitle ("Computer IP-Address");
        connection.statusLabel.setTitle ("Connection status");

        auto& live = main.liveFeaturesPanel;
        live.audioRecorderLed.setTitle ("Rec status");
        live.calibrationLed.setTitle ("Calib status");
        live.signalLed.setTitle ("Sig");
        live.outputPadComboBox.setTitle ("Output pad");
        live.adaptiveGainSlider.setTitle ("Adaptive gain range");
        live.hardwareGainSlider.setTitle ("Hardware gain");
        live.denoiserSlider.setTitle ("Denoiser strength");
        live.lowCutSlider.setTitle ("Low cut frequency");

        auto& eq = live.graphicEq;

        // bands and bandNames are read with the same index, so their order must match;
        // getUnchecked relies on numBands being right.
        for (int i = 0; i < eq.numBands; ++i)
        {
            auto& band = eq.bands.getUnchecked (i)->slider;
            band.setTitle ("Band " + eq.bandNames[i] + " Hz gain");
            band.setDoubleClickReturnValue (true, 0.0);
        }

        // The defaults are those of the default presets (the same for both level modes).
        const auto defaults = main.presetManager.presetHolder.getChild (0);
        // The preset stores a fraction and the slider works in percent: 0.5 becomes 50.
        live.denoiserSlider.setDoubleClickReturnValue (
            true, 100.0 * (double) defaults.getProperty (QuorvelStatePropertyIds::DENOISER_STRENGTH, 0.0));
        live.lowCutSlider.setDoubleClickReturnValue (
            true, (double) defaults.getProperty (QuorvelStatePropertyIds::LOW_CUT_FREQUENCY, live.lowCutSlider.getMinimum()));

        auto& staticPanel = main.staticFeaturesPanel;
        staticPanel.phantomPowerLed.setTitle ("48V status");
        // Titles go by position, so preAmpLeds may not hold more than these three.
        const char* gainTitles[] = { "Gain 0dB", "Gain +6dB", "Gain +20dB" };

        for (size_t i = 0; i < staticPanel.preAmpLeds.size(); ++i)
            staticPanel.preAmpLeds[i].setTitle (gainTitles[i]);
    }
} // namespace ControlDescriptions
