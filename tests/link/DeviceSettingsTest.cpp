/*
 * Checks the table of device settings: which ones the user may change, which staged row carries a
 * change, and how device and screen values turn into each other. Each case finds a row by its
 * identifier and hands that row to the other functions, so no socket or message loop is needed.
 * Values are compared exactly, with the expected numbers rounded to float first.
 */
#include "link/DeviceSettings.h"
#include "link/StateIdentifiers.h"

#include <gtest/gtest.h>

namespace Q = QuorvelStatePropertyIds;
namespace G = GuiComponentPropertyIds;

TEST (DeviceSettings, WhatTheUserMayChangeAndThroughWhichRow)
{
    struct Case
    {
        juce::Identifier name;
        bool settable;
        const char* changedThrough; // the staged row, or nullptr when it is not staged
    };

    const Case cases[] = {
        { Q::DENOISER_STRENGTH, true, nullptr },
        { Q::ADAPTIVE_GAIN_MIN, true, nullptr },
        { Q::BYPASS_DENOISER, true, nullptr },
        { Q::BYPASS_LIMITER, false, nullptr }, // kept, never sent: it has no toggle
        { Q::INT_CODED_GRAPHIC_EQ_BAND_GAIN, true, nullptr },
        { Q::PRE_AMP_STATE, true, "ApplyPreAmpState" },
        { G::PRE_AMP_GUI_STATE, true, "ApplyPreAmpState" },
        { Q::PHANTOM_POWER_STATE, true, nullptr },
        { Q::PAD_GAIN_MULTIPLIER, true, nullptr },
        { Q::ENGLISH_CALIBRATION, true, nullptr },
        { G::CALIBRATION_BUTTON, true, nullptr },
        { Q::HARDWARE_GAIN, false, nullptr },
        { Q::LINE_LEVEL_MODE_ACTIVE, false, nullptr },
        { G::SWITCH_LINE_LEVEL_MODE_AFTER_RESTART, false, nullptr },
        { G::SET_STATIC_QUORVEL_IP, false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toString());
        const auto* setting = DeviceSettings::find (c.name);
        // A missing row ends the whole test here, since the next lines dereference it.
        ASSERT_NE (setting, nullptr);
        EXPECT_EQ (setting->userSettable, c.settable);

        const auto* staged = DeviceSettings::stagedRowFor (*setting);

        // A nullptr case claims nothing about staging: the phantom power has nullptr in the table
        // and still has a staged row, asserted after the loop.
        if (c.changedThrough != nullptr)
        {
            EXPECT_EQ (staged != nullptr ? staged->name : "<none>", juce::String (c.changedThrough));
        }
    }

    // The phantom power is staged too, under its own staged name.
    EXPECT_EQ (DeviceSettings::stagedRowFor (*DeviceSettings::find (Q::PHANTOM_POWER_STATE))->name, G::PHANTOM_POWER_GUI_STATE.toString());
    EXPECT_EQ (DeviceSettings::stagedRowFor (*DeviceSettings::find (Q::PAD_GAIN_MULTIPLIER)), nullptr);
}

TEST (DeviceSettings, ScreenValuesGoThroughTheDevicesFloat)
{
    struct Case
    {
        juce::Identifier name;
        double device, shown;
    };

    // 150.4f widened to double is about 150.399994, not 150.4, so a plain 150.4 would fail the
    // exact comparison.
    const Case cases[] = {
        { Q::DENOISER_STRENGTH, (double) 0.25f, 25.0 },
        { Q::DENOISER_STRENGTH, (double) 0.28f, (double) (100.0f * 0.28f) },
        { Q::LOW_CUT_FREQUENCY, (double) 150.4f, (double) 150.4f },
        { Q::ADAPTIVE_GAIN_MAX, 9.0, 9.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toString() + " " + juce::String (c.device));
        const auto& setting = *DeviceSettings::find (c.name);
        EXPECT_EQ (DeviceSettings::toScreen (setting, c.device), c.shown);
    }

    // What a slider writes is what the device's float holds: 28 % is 0.28f, not 0.28.
    const auto& denoiser = *DeviceSettings::find (Q::DENOISER_STRENGTH);
    EXPECT_EQ (DeviceSettings::fromScreen (denoiser, 28.0), (double) 0.28f);
    // No percent scaling here: 150.4 keeps its size and is only rounded to the nearest float.
    EXPECT_EQ (DeviceSettings::fromScreen (*DeviceSettings::find (Q::LOW_CUT_FREQUENCY), 150.4), (double) 150.4f);
}
