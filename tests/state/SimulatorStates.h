#pragma once

#include "link/StateIdentifiers.h"

#include <utility>
#include <vector>

// Every state the device simulator reports on a state request, with the OSC
// type it sends it with: 'i' int32, 'f' float32, 's' string. A device state
// tree fed by it holds 'i' as int, 'f' as double and 's' as String.
namespace SimulatorStates
{
    inline const std::vector<std::pair<juce::Identifier, char>>& kinds()
    {
        static const std::vector<std::pair<juce::Identifier, char>> table {
            { QuorvelStatePropertyIds::BYPASS_GRAPHIC_EQ, 'i' },
            { QuorvelStatePropertyIds::BYPASS_ADAPTIVE_GAIN, 'i' },
            { QuorvelStatePropertyIds::BYPASS_VOCAL_EQ, 'i' },
            { QuorvelStatePropertyIds::BYPASS_COMPRESSOR, 'i' },
            { QuorvelStatePropertyIds::BYPASS_LIMITER, 'i' },
            { QuorvelStatePropertyIds::BYPASS_FEEDBACK_SUPPRESSOR, 'i' },
            { QuorvelStatePropertyIds::BYPASS_BREAK_ATTENUATION, 'i' },
            { QuorvelStatePropertyIds::BYPASS_NOISE_GATE, 'i' },
            { QuorvelStatePropertyIds::BYPASS_HILO_CUT, 'i' },
            { QuorvelStatePropertyIds::BYPASS_DE_ESSER, 'i' },
            { QuorvelStatePropertyIds::BYPASS_MASTER_VOLUME, 'i' },
            { QuorvelStatePropertyIds::BYPASS_GAIN_RAMP, 'i' },
            { QuorvelStatePropertyIds::BYPASS_DENOISER, 'i' },
            { QuorvelStatePropertyIds::BYPASS_OUTPUT_PAD, 'i' },
            { QuorvelStatePropertyIds::SPEECH_DETECTED, 'i' },
            { QuorvelStatePropertyIds::CLIPPING_DETECTED, 'i' },
            { QuorvelStatePropertyIds::CALIBRATION_STATUS, 'f' },
            { QuorvelStatePropertyIds::AUDIO_RECORDER_STATUS, 'i' },
            { QuorvelStatePropertyIds::INT_CODED_GRAPHIC_EQ_BAND_GAIN, 'i' },
            { QuorvelStatePropertyIds::GRAPHIC_EQ_GAINS, 's' },
            { QuorvelStatePropertyIds::ADAPTIVE_GAIN_MIN, 'f' },
            { QuorvelStatePropertyIds::ADAPTIVE_GAIN_MAX, 'f' },
            { QuorvelStatePropertyIds::PRE_AMP_STATE, 'i' },
            { QuorvelStatePropertyIds::PHANTOM_POWER_STATE, 'i' },
            { QuorvelStatePropertyIds::DENOISER_STRENGTH, 'f' },
            { QuorvelStatePropertyIds::LOW_CUT_FREQUENCY, 'f' },
            { QuorvelStatePropertyIds::PAD_GAIN_MULTIPLIER, 'i' },
            { QuorvelStatePropertyIds::QUORVELER_VERSION, 's' },
            { QuorvelStatePropertyIds::HARDWARE_GAIN, 'f' },
            { QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE, 'i' },
            { QuorvelStatePropertyIds::ENGLISH_CALIBRATION, 's' },
        };

        return table;
    }

    // Whether the tree holds every one of them.
    inline bool allIn (const juce::ValueTree& tree)
    {
        for (const auto& entry : kinds())
            if (! tree.hasProperty (entry.first))
                return false;

        return true;
    }
} // namespace SimulatorStates
