#pragma once

#include "link/DeviceLink.h"
#include "look/CustomLed.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// A part of the window that shows some of the shown device's state. It names
// the properties it owns; the router hands it each change of them (never
// linkTreeChanged), the shown device's other events, and the moment another
// device is shown.
class ShownStateView : public DeviceLink::Listener
{
public:
    ~ShownStateView() override = default;

    // The properties of the device state tree and of the staged tree shown here.
    virtual std::vector<juce::Identifier> deviceStateProperties() const { return {}; }
    virtual std::vector<juce::Identifier> stagedProperties() const { return {}; }

    // One of them changed.
    virtual void showDeviceState (const juce::Identifier&) {}
    virtual void showStagedState (const juce::Identifier&) {}

    // Another device is about to be shown, and now is: everything from its own
    // state, nothing sent.
    virtual void shownDeviceLeaving() {}
    virtual void showWholeDevice() {}

    // The LEDs set field by field, which do not repaint themselves.
    virtual std::vector<CustomLed*> fieldSetLeds() { return {}; }
};
