/*
 * Passes the events of one link at a time on to its own listeners, which stay registered while the
 * link behind them changes. show moves the registration and both tree handles together. The link
 * is held by a plain pointer, so it must live until another is shown or this object is gone.
 */
#include "shown/ShownDevice.h"

#include "alerts/CustomAlertWindow.h"

ShownDevice::ShownDevice (DeviceLink& linkToShow)
{
    show (linkToShow);
}

ShownDevice::~ShownDevice()
{
    if (shown != nullptr)
        shown->removeListener (this);
}

void ShownDevice::show (DeviceLink& linkToShow)
{
    // Showing the same link again leaves the registration and the handles alone.
    if (shown == &linkToShow)
        return;

    if (shown != nullptr)
        shown->removeListener (this);

    shown = &linkToShow;
    shown->addListener (this);

    // Assigning a ValueTree copies no properties; it points the handle at the other tree's shared
    // data, and JUCE tells listeners on the handle through valueTreeRedirected.
    quorvelStates = shown->oscInterface.quorvelStates;
    guiComponents = shown->oscInterface.guiComponents;
}

void ShownDevice::linkStatusChanged (DeviceLink& l)
{
    listeners.call ([&] (DeviceLink::Listener& x) { x.linkStatusChanged (l); });
}

void ShownDevice::linkCameUp (DeviceLink& l, bool wasRequestPending)
{
    listeners.call ([&] (DeviceLink::Listener& x) { x.linkCameUp (l, wasRequestPending); });
}

void ShownDevice::linkHeartbeatTicked (DeviceLink& l)
{
    listeners.call ([&] (DeviceLink::Listener& x) { x.linkHeartbeatTicked (l); });
}

void ShownDevice::linkErrorReported (DeviceLink& l, ErrorCode code, bool byItself)
{
    // What the link set off by itself (a heartbeat, an echo of a device report)
    // is not the user's doing: its alert takes no keyboard focus.
    if (byItself)
    {
        // This has to live while the error is handled, and it ends with the block, so the
        // listeners below are called without it.
        const CustomAlertWindow::ScopedUnprompted unprompted;
        errorHandler.handleError (code);
    }
    else
    {
        errorHandler.handleError (code);
    }

    listeners.call ([&] (DeviceLink::Listener& x) { x.linkErrorReported (l, code, byItself); });
}

void ShownDevice::linkLevelModeApplied (DeviceLink& l, bool lineLevel, bool changedFromKnown)
{
    listeners.call ([&] (DeviceLink::Listener& x) { x.linkLevelModeApplied (l, lineLevel, changedFromKnown); });
}

void ShownDevice::linkTreeChanged (DeviceLink& l, juce::ValueTree& tree, const juce::Identifier& property)
{
    listeners.call ([&] (DeviceLink::Listener& x) { x.linkTreeChanged (l, tree, property); });
}

void ShownDevice::linkLevelRequestChanged (DeviceLink& l)
{
    listeners.call ([&] (DeviceLink::Listener& x) { x.linkLevelRequestChanged (l); });
}

void ShownDevice::linkSettingRefused (DeviceLink& l)
{
    listeners.call ([&] (DeviceLink::Listener& x) { x.linkSettingRefused (l); });
}
