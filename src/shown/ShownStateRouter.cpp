/*
 * Subscribes to the shown device's link events and fans them out to the registered views. addView
 * fills two lookup maps and a flat list of LEDs. A tree change is answered by looking up the
 * property in the map of the tree it came from, while the other events loop over the views. LED
 * looks are compared by list index, before and after a tree change, so the list must not change in
 * between. Views and LEDs are held as plain pointers and are not owned here.
 */
#include "shown/ShownStateRouter.h"

namespace
{
    // Equal identifiers share one pooled text, so its address identifies the name and hashing it
    // never reads the characters.
    const void* keyOf (const juce::Identifier& id)
    {
        return id.getCharPointer().getAddress();
    }
} // namespace

ShownStateRouter::ShownStateRouter (ShownDevice& shownDeviceToFollow)
    : shownDevice (shownDeviceToFollow)
{
    shownDevice.addListener (this);
}

ShownStateRouter::~ShownStateRouter()
{
    // The device is held by reference and must still exist here, so it has to outlive the router.
    shownDevice.removeListener (this);
}

void ShownStateRouter::addView (ShownStateView& view)
{
    views.push_back (&view);

    for (const auto& id : view.deviceStateProperties())
    {
        jassert (deviceStateOwners.count (keyOf (id)) == 0); // one owner per property
        // The assertion exists in debug builds only. In a release build a second view naming the
        // same property would take it over from the first.
        deviceStateOwners[keyOf (id)] = &view;
    }

    for (const auto& id : view.stagedProperties())
    {
        jassert (stagedOwners.count (keyOf (id)) == 0);
        stagedOwners[keyOf (id)] = &view;
    }

    // The list is read once, so a view must have its LEDs ready before it is added.
    for (auto* led : view.fieldSetLeds())
        leds.push_back (led);
}

void ShownStateRouter::show (DeviceLink& link)
{
    if (&link == &shownDevice.link())
        return;

    // Views let go while the old link is still the shown one. Called after the switch, they would
    // find the new device there.
    callViews ([] (ShownStateView& v) { v.shownDeviceLeaving(); });
    shownDevice.show (link);
    callViews ([] (ShownStateView& v) { v.showWholeDevice(); });
}

std::vector<ShownStateRouter::LedLook> ShownStateRouter::ledLooks() const
{
    std::vector<LedLook> looks;
    looks.reserve (leds.size());

    for (const auto* led : leds)
        looks.push_back ({ led->isLit, led->showRing, led->ledColour });

    return looks;
}

void ShownStateRouter::repaintLedsChangedSince (const std::vector<LedLook>& before)
{
    const auto after = ledLooks();

    for (size_t i = 0; i < leds.size(); ++i)
        if (! (after[i] == before[i]))
            leds[i]->repaint();
}

void ShownStateRouter::linkTreeChanged (DeviceLink&, juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto ledsBefore = ledLooks();

    // ValueTree equality asks whether both refer to the same underlying tree, not whether the
    // contents match. A property without an owner, or a change in some other tree, falls through
    // without a call.
    if (tree == shownDevice.quorvelStates)
    {
        if (const auto owner = deviceStateOwners.find (keyOf (property)); owner != deviceStateOwners.end())
            owner->second->showDeviceState (property);
    }
    else if (tree == shownDevice.guiComponents)
    {
        if (const auto owner = stagedOwners.find (keyOf (property)); owner != stagedOwners.end())
            owner->second->showStagedState (property);
    }

    repaintLedsChangedSince (ledsBefore);
}

// This and the forwarders below do not compare LED looks, so a view that sets LED fields in one of
// them has to repaint those LEDs itself.
void ShownStateRouter::linkStatusChanged (DeviceLink& l)
{
    callViews ([&] (ShownStateView& v) { v.linkStatusChanged (l); });
}

void ShownStateRouter::linkCameUp (DeviceLink& l, bool wasRequestPending)
{
    callViews ([&] (ShownStateView& v) { v.linkCameUp (l, wasRequestPending); });
}

void ShownStateRouter::linkHeartbeatTicked (DeviceLink& l)
{
    callViews ([&] (ShownStateView& v) { v.linkHeartbeatTicked (l); });
}

void ShownStateRouter::linkErrorReported (DeviceLink& l, ErrorCode code, bool byItself)
{
    callViews ([&] (ShownStateView& v) { v.linkErrorReported (l, code, byItself); });
}

void ShownStateRouter::linkLevelModeApplied (DeviceLink& l, bool lineLevel, bool changedFromKnown)
{
    callViews ([&] (ShownStateView& v) { v.linkLevelModeApplied (l, lineLevel, changedFromKnown); });
}

void ShownStateRouter::linkLevelRequestChanged (DeviceLink& l)
{
    callViews ([&] (ShownStateView& v) { v.linkLevelRequestChanged (l); });
}

void ShownStateRouter::linkSettingRefused (DeviceLink& l)
{
    callViews ([&] (ShownStateView& v) { v.linkSettingRefused (l); });
}
