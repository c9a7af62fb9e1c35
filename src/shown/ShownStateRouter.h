#pragma once

#include "shown/ShownDevice.h"
#include "shown/ShownStateView.h"

#include <unordered_map>
#include <vector>

// Sends each change of the shown device's trees to the view that owns the
// property, and every other event of the shown device to all views, in the
// order they were added. Around each tree change it repaints only the LEDs
// whose look changed: a report shown elsewhere (a slider's echo, a meter) must
// not send the whole row of LEDs to the display, which the next delivery would
// wait behind.
class ShownStateRouter : private DeviceLink::Listener
{
public:
    explicit ShownStateRouter (ShownDevice& shownDeviceToFollow);
    ~ShownStateRouter() override;

    // A view lives at least as long as the router.
    void addView (ShownStateView& view);

    // Shows another device: each view lets go of the one before, then shows
    // the new one whole. Nothing is sent.
    void show (DeviceLink& link);

private:
    struct LedLook
    {
        bool lit = false, ring = false;
        juce::Colour colour;

        bool operator== (const LedLook& other) const { return lit == other.lit && ring == other.ring && colour == other.colour; }
    };

    std::vector<LedLook> ledLooks() const;
    void repaintLedsChangedSince (const std::vector<LedLook>& before);

    void linkStatusChanged (DeviceLink&) override;
    void linkCameUp (DeviceLink&, bool wasRequestPending) override;
    void linkHeartbeatTicked (DeviceLink&) override;
    void linkErrorReported (DeviceLink&, ErrorCode code, bool byItself) override;
    void linkLevelModeApplied (DeviceLink&, bool lineLevel, bool changedFromKnown) override;
    void linkLevelRequestChanged (DeviceLink&) override;
    void linkSettingRefused (DeviceLink&) override;
    void linkTreeChanged (DeviceLink&, juce::ValueTree& tree, const juce::Identifier& property) override;

    template <typename Call>
    void callViews (Call&& call)
    {
        for (auto* view : views)
            call (*view);
    }

    ShownDevice& shownDevice;
    std::vector<ShownStateView*> views;
    std::vector<CustomLed*> leds;
    std::unordered_map<const void*, ShownStateView*> deviceStateOwners, stagedOwners; // by the identifier's pooled text

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShownStateRouter)
};
