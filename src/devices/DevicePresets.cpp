/*
 * Decides whether a preset may go to a device, then copies its values into that device's two
 * trees. Both functions share one gate: apply asks check first and writes nothing unless the
 * answer is applied.
 */
#include "devices/DevicePresets.h"

#include "link/DeviceSettings.h"

namespace DevicePresets
{
    Outcome check (const juce::ValueTree& preset, const DeviceLink& link)
    {
        namespace Ids = QuorvelStatePropertyIds;

        if (link.getStatus() != DeviceLink::Status::connected)
            return Outcome::notConnected;

        // Tested before the modes are compared, since a missing value would read as false and pass
        // for a real mode.
        if (! preset.hasProperty (Ids::LINE_LEVEL_MODE_ACTIVE))
            return Outcome::tooOld;

        // A device that has not told its mode counts as false, so a preset holding true is
        // refused.
        const auto deviceLineLevel = (bool) link.oscInterface.quorvelStates.getProperty (Ids::LINE_LEVEL_MODE_ACTIVE, false);

        if ((bool) preset.getProperty (Ids::LINE_LEVEL_MODE_ACTIVE) != deviceLineLevel)
            return Outcome::otherLevelMode;

        return Outcome::applied;
    }

    Outcome apply (const juce::ValueTree& preset, DeviceLink& link)
    {
        const auto outcome = check (preset, link);

        if (outcome != Outcome::applied)
            return outcome;

        auto& staged = link.oscInterface.guiComponents;
        auto& states = link.oscInterface.quorvelStates;

        for (int i = 0; i < preset.getNumProperties(); ++i)
        {
            const auto id = preset.getPropertyName (i);
            const auto* setting = DeviceSettings::find (id);
            const auto isStaged = setting != nullptr && setting->route == DeviceSettings::Route::staged;
            // A setting routed as staged goes to the staged tree even if that tree does not hold
            // it yet.
            auto& target = staged.hasProperty (id) || isStaged ? staged : states;
            target.setProperty (id, preset.getProperty (id), nullptr);
        }

        return outcome;
    }
} // namespace DevicePresets
