#include "TestHelpers.h"
#include "panels/LiveFeaturesPanel.h"
#include "panels/StaticFeaturesPanel.h"
#include "shown/ShownStateRouter.h"

#include <gtest/gtest.h>

namespace Ids = QuorvelStatePropertyIds;

namespace
{
    // Two panels and the router alone, without the main window: what a device
    // reports reaches the panel that shows it, and showing another device
    // draws both panels from that device's state.
    struct RoutedPanels
    {
        RoutedPanels()
        {
            router.addView (live);
            router.addView (staticPanel);
        }

        static void report (DeviceLink& link, const juce::String& name, juce::OSCArgument argument)
        {
            juce::OSCMessage message { juce::OSCAddressPattern ("/quorvel/" + name) };
            message.addArgument (argument);
            link.oscInterface.oscMessageReceived (message);
        }

        DeviceLink first, second;
        ShownDevice shown { first };
        LiveFeaturesPanel live { shown, shown.guiComponents, shown.quorvelStates };
        StaticFeaturesPanel staticPanel { shown, shown.guiComponents, shown.quorvelStates };
        ShownStateRouter router { shown };
    };
} // namespace

TEST (ShownStateRouter, EachReportReachesThePanelThatShowsIt)
{
    RoutedPanels p;

    RoutedPanels::report (p.first, "DenoiserStrength", juce::OSCArgument (0.25f));
    RoutedPanels::report (p.first, "LowCutFrequencyInHz", juce::OSCArgument (150.0f));
    RoutedPanels::report (p.first, "AudioRecorderStatus", juce::OSCArgument ((juce::int32) 1));
    RoutedPanels::report (p.first, "PreAmpState", juce::OSCArgument ((juce::int32) 1));

    EXPECT_EQ (p.live.denoiserSlider.getValue(), 25.0);
    EXPECT_EQ (p.live.lowCutSlider.getValue(), 150.0);
    EXPECT_TRUE (p.live.audioRecorderLed.isLit);
    EXPECT_TRUE (p.staticPanel.preAmpLeds[1].isLit);
    EXPECT_FALSE (p.staticPanel.preAmpLeds[0].isLit);

    // A value staged in the window's own tree rings its LED.
    p.shown.guiComponents.setProperty (GuiComponentPropertyIds::PRE_AMP_GUI_STATE, 2, nullptr);
    EXPECT_TRUE (p.staticPanel.preAmpLeds[2].showRing);

    // A device that is not shown changes nothing on screen.
    RoutedPanels::report (p.second, "DenoiserStrength", juce::OSCArgument (0.6f));
    EXPECT_EQ (p.live.denoiserSlider.getValue(), 25.0);
}

TEST (ShownStateRouter, ShowingAnotherDeviceDrawsEveryPanelFromItsOwnState)
{
    RoutedPanels p;

    RoutedPanels::report (p.first, "DenoiserStrength", juce::OSCArgument (0.25f));
    RoutedPanels::report (p.first, "PreAmpState", juce::OSCArgument ((juce::int32) 1));
    RoutedPanels::report (p.second, "DenoiserStrength", juce::OSCArgument (0.6f));
    RoutedPanels::report (p.second, "PreAmpState", juce::OSCArgument ((juce::int32) 2));

    p.router.show (p.second);
    EXPECT_EQ (&p.shown.link(), &p.second);
    EXPECT_EQ (p.live.denoiserSlider.getValue(), 60.0);
    EXPECT_TRUE (p.live.denoiserWarningLabel.isVisible());
    EXPECT_TRUE (p.staticPanel.preAmpLeds[2].isLit);
    EXPECT_FALSE (p.staticPanel.preAmpLeds[1].isLit);

    // Its reports now reach the panels; the first device's no longer do.
    RoutedPanels::report (p.second, "DenoiserStrength", juce::OSCArgument (0.3f));
    RoutedPanels::report (p.first, "DenoiserStrength", juce::OSCArgument (0.05f));
    EXPECT_EQ (p.live.denoiserSlider.getValue(), 30.0);

    p.router.show (p.first);
    EXPECT_EQ (p.live.denoiserSlider.getValue(), 5.0);
    EXPECT_TRUE (p.live.denoiserAdviceLabel.isVisible());
    EXPECT_TRUE (p.staticPanel.preAmpLeds[1].isLit);
}
