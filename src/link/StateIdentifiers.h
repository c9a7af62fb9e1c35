/*
 * Defines the constant names under which commands, device states, defaults and saved settings are
 * looked up. The constants have internal linkage, so each source file that includes them builds
 * its own copies during static initialisation; static objects in other source files cannot rely on
 * these copies existing yet. juce::Identifier pools its text, so equal names from different copies
 * still compare equal, and by pointer alone.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// One vocabulary for the device, the trees, the OSC addresses and the preset
// attributes: a property's name is its tree key, the last part of its OSC
// address and its preset attribute, with no translation anywhere.

namespace GuiComponentPropertyIds
{
    const juce::Identifier CALIBRATION_BUTTON { "CalibrationMultiButton" };
    const juce::Identifier AUDIO_RECORDER_BUTTON { "AudioRecorderButton" };
    // The request and the report have separate names: "ApplyPreAmpState" here, "PreAmpState" for
    // PRE_AMP_STATE below. Swapping the two constants compiles but addresses a different property.
    const juce::Identifier PRE_AMP_GUI_STATE { "ApplyPreAmpState" };
    const juce::Identifier PHANTOM_POWER_GUI_STATE { "ApplyPhantomPowerState" };
    // The matching report is "OutputPadMultiplierState", without "Gain", so a report's name cannot
    // be worked out by dropping "Apply" from the request.
    const juce::Identifier PAD_GAIN_MULTIPLIER_GUI_STATE { "ApplyOutputPadGainMultiplier" };
    const juce::Identifier SWITCH_LINE_LEVEL_MODE_AFTER_RESTART { "SwitchLineLevelModeAfterRestart" };
    const juce::Identifier ENGLISH_CALIBRATION_STATE { "ApplyEnableEnglishCalibration" };
    const juce::Identifier SET_STATIC_QUORVEL_IP { "SetStaticQuorvelIp" };
    // Sent with one string argument by connectReceiver and sendReconnectRequest. It carries the
    // address the device should answer to, not the device's own.
    const juce::Identifier QUORVEL_HOST_IP { "OscHostIpAddress" };
    const juce::Identifier UPDATE_STATES_REQUEST { "StatesUpdateRequest" };
    const juce::Identifier APPLY_GUI_STATES_TO_QUORVEL { "UpdateQuorvelerStates" };
} // namespace GuiComponentPropertyIds

namespace QuorvelStatePropertyIds
{
    const juce::Identifier BYPASS_GRAPHIC_EQ { "GraphicEqBypassed" };
    const juce::Identifier BYPASS_ADAPTIVE_GAIN { "AdaptiveGainBypassed" };
    const juce::Identifier BYPASS_VOCAL_EQ { "VocalEqBypassed" };
    const juce::Identifier BYPASS_COMPRESSOR { "CompressorBypassed" };
    const juce::Identifier BYPASS_LIMITER { "LimiterBypassed" };
    const juce::Identifier BYPASS_FEEDBACK_SUPPRESSOR { "FeedbackSuppressorBypassed" };
    const juce::Identifier BYPASS_BREAK_ATTENUATION { "BreakAttenuationBypassed" };
    const juce::Identifier BYPASS_NOISE_GATE { "NoiseGateBypassed" };
    const juce::Identifier BYPASS_HILO_CUT { "HiLoCutBypassed" };
    const juce::Identifier BYPASS_DE_ESSER { "DeEsserBypassed" };
    const juce::Identifier BYPASS_MASTER_VOLUME { "MasterVolumeBypassed" };
    const juce::Identifier BYPASS_GAIN_RAMP { "GainRampBypassed" };
    const juce::Identifier BYPASS_DENOISER { "DenoiserBypassed" };
    const juce::Identifier BYPASS_OUTPUT_PAD { "OutputPadBypassed" };
    const juce::Identifier SPEECH_DETECTED { "SpeechDetected" };
    const juce::Identifier CLIPPING_DETECTED { "ClippingDetected" };
    const juce::Identifier CALIBRATION_STATUS { "CalibrationStatus" };
    const juce::Identifier AUDIO_RECORDER_STATUS { "AudioRecorderStatus" };
    // One integer holds both band and gain, as 100 * band + gain with the sign of the gain in
    // front: 305 is band 3 at 5, -305 is band 3 at -5.
    const juce::Identifier INT_CODED_GRAPHIC_EQ_BAND_GAIN { "IntCodedGraphicEqBandGain" };
    // All bands in one comma-separated text, where the position is the band number. The guard
    // keeps one record per band for this and the coded form together.
    const juce::Identifier GRAPHIC_EQ_GAINS { "GraphicEqGains" };
    const juce::Identifier ADAPTIVE_GAIN_MIN { "AdaptiveGainMin" };
    const juce::Identifier ADAPTIVE_GAIN_MAX { "AdaptiveGainMax" };
    const juce::Identifier PRE_AMP_STATE { "PreAmpState" };
    const juce::Identifier PHANTOM_POWER_STATE { "PhantomPowerState" };
    const juce::Identifier DENOISER_STRENGTH { "DenoiserStrength" };
    const juce::Identifier LOW_CUT_FREQUENCY { "LowCutFrequencyInHz" };
    const juce::Identifier PAD_GAIN_MULTIPLIER { "OutputPadMultiplierState" };
    const juce::Identifier QUORVELER_VERSION { "QuorvelerVersion" };
    const juce::Identifier HARDWARE_GAIN { "HardwareGain" };
    const juce::Identifier LINE_LEVEL_MODE_ACTIVE { "LineLevelModeActive" };
    const juce::Identifier ENGLISH_CALIBRATION { "EnableEnglishCalibrationState" };
} // namespace QuorvelStatePropertyIds

namespace DefaultStates
{
    const juce::String DEFAULT_GRAPHIC_EQ_GAINS { "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0" };
    const juce::String DEFAULT_QUORVEL_IP { "192.168.1.250" };
    // The ports are text, so they have to be converted before they go to connectSender or
    // connectReceiver, which take an int from 1 to 65535.
    const juce::String DEFAULT_QUORVEL_PORT { "9003" };
    const juce::String DEFAULT_COMPUTER_PORT { "9005" };
} // namespace DefaultStates

namespace PersistKeys
{
    // Every key here starts with "persist.", which none of the device property names above does,
    // so a saved setting cannot be mistaken for a device property.
    const juce::Identifier quorvelIp { "persist.quorvel.ip" };
    const juce::Identifier computerIp { "persist.computer.ip" };
    const juce::Identifier dontShowPresetDisclaimerAgain { "persist.dontShowPresetDisclaimerAgain" };
    const juce::Identifier dontShowApplyAlertAgain { "persist.dontShowApplyAlertAgain" };
    const juce::Identifier dontShowNetworkSecurityDisclaimerAgain { "persist.dontShowNetworkSecurityDisclaimerAgain" };
    // The text is not the constant's name. A saved value is found by the text, so changing it
    // would leave values saved earlier unread.
    const juce::Identifier lastOpenedPresetDirectory { "persist.presetDirectory" };
    const juce::Identifier userPresetFiles { "persist.userPresetFiles" };
    const juce::Identifier autoReconnect { "persist.autoReconnect" };
    const juce::Identifier devices { "persist.devices" }; // the list of devices; the first is also quorvelIp

    // The remote control for show-control software (off while the port is 0).
    const juce::Identifier remoteControlPort { "persist.remoteControlPort" };
    const juce::Identifier remoteControlAddress { "persist.remoteControlAddress" };
    const juce::Identifier remoteControlAllow { "persist.remoteControlAllow" }; // client addresses, comma-separated
    const juce::Identifier remoteControlAllowApply { "persist.remoteControlAllowApply" };
} // namespace PersistKeys
