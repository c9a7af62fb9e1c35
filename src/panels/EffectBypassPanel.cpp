/*
 * Lets the user bypass single processing modules and keeps the toggles in step with the shown
 * device. The constructor builds one toggle per entry of DeviceSettings::bypassToggles and stores
 * the property's name as its component ID, which ties button and tree property together from then
 * on. Clicks go from buttonClicked into quorvelStates; values come back through showDeviceState,
 * showWholeDevice and linkCameUp, which set the toggles without notification, so showing a value
 * does not write it again.
 */
#include "panels/EffectBypassPanel.h"

#include "link/DeviceSettings.h"

EffectBypassPanel::EffectBypassPanel (ShownDevice& oscInterfaceToUse)
    : oscInterface (oscInterfaceToUse),
      quorvelStates (oscInterfaceToUse.quorvelStates)
{
    for (const auto* setting : DeviceSettings::bypassToggles())
    {
        auto toggle = std::make_unique<juce::ToggleButton> (setting->toggleText);
        toggle->setComponentID (setting->name);
        bypassToggles.push_back (std::move (toggle));
    }

    for (auto& toggle : bypassToggles)
    {
        addAndMakeVisible (*toggle);
        toggle->setLookAndFeel (&toggleLookAndFeel);
        toggle->addListener (this);
    }

    addAndMakeVisible (enableAllEffectsButton);
    enableAllEffectsButton.setButtonText ("Enable All Effects");
    enableAllEffectsButton.setColour (juce::TextButton::buttonColourId, colours.background);
    enableAllEffectsButton.addListener (this);

    addAndMakeVisible (titleLabel);
    titleLabel.setText ("Audio Effects", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (22.0f));
}

EffectBypassPanel::~EffectBypassPanel()
{
    enableAllEffectsButton.removeListener (this);

    // The look-and-feel is destroyed before the toggles that point to it.
    for (auto& toggle : bypassToggles)
    {
        toggle->removeListener (this);
        toggle->setLookAndFeel (nullptr);
    }
}

void EffectBypassPanel::resized()
{
    const auto& s = sizes;
    const auto width = getWidth();
    auto area = getLocalBounds();

    auto titleRow = area.removeFromTop (s.titleHeight);
    titleLabel.setBounds (titleRow.removeFromLeft (width / 2));
    enableAllEffectsButton.setBounds (titleRow.removeFromRight (s.buttonWidth));

    const auto columnWidth = width / togglesPerRow;
    const auto rowHeight = s.spacing + s.toggleHeight;

    area.removeFromTop (s.spacing);
    auto row = area.removeFromTop (rowHeight);

    for (size_t i = 0; i < bypassToggles.size(); ++i)
    {
        bypassToggles[i]->setBounds (row.removeFromLeft (columnWidth));

        const auto placed = (int) i + 1;

        // Another row is cut only when a toggle is left to fill it. With five per row and seven
        // toggles the cut comes after the fifth (i = 4, placed = 5); with exactly five there is
        // none.
        if (placed % togglesPerRow == 0 && i + 1 < bypassToggles.size())
            row = area.removeFromTop (rowHeight);
    }
}

void EffectBypassPanel::buttonClicked (juce::Button* button)
{
    if (button == &enableAllEffectsButton)
    {
        // Posted clicks: each bypassed toggle turns off and writes its 0.0 later,
        // through the same path as a user's click.
        for (auto& toggle : bypassToggles)
            if (toggle->getToggleState())
                toggle->triggerClick();

        return;
    }

    for (auto& toggle : bypassToggles)
    {
        if (toggle.get() == button)
        {
            // By now the toggle holds its new state. The component ID names the property, and 1.0
            // stands for bypassed.
            quorvelStates.setProperty (juce::Identifier (toggle->getComponentID()),
                                       toggle->getToggleState() ? 1.0 : 0.0,
                                       nullptr);
            return;
        }
    }
}

void EffectBypassPanel::setToggleStateWithoutSending (juce::Button* button, bool state)
{
    if (button == nullptr || ! oscInterface.isConnected())
        return;

    button->setToggleState (state, juce::dontSendNotification);
}

//==============================================================================
// The shown device's state

std::vector<juce::Identifier> EffectBypassPanel::deviceStateProperties() const
{
    std::vector<juce::Identifier> ids;

    for (const auto& toggle : bypassToggles)
        ids.emplace_back (toggle->getComponentID());

    return ids;
}

void EffectBypassPanel::showDeviceState (const juce::Identifier& property)
{
    // The property's value is cut to an int, so 0.0 shows as off and 1.0 as on.
    for (auto& toggle : bypassToggles)
        if (toggle->getComponentID() == property.toString())
            setToggleStateWithoutSending (toggle.get(), (int) quorvelStates[property] != 0);
}

void EffectBypassPanel::showWholeDevice()
{
    // Sets the toggles directly rather than through setToggleStateWithoutSending, so they follow
    // the tree even without a link. A property the tree lacks reads as void, which converts to
    // false and turns its toggle off.
    for (auto& toggle : bypassToggles)
        toggle->setToggleState ((bool) quorvelStates[juce::Identifier (toggle->getComponentID())], juce::dontSendNotification);
}

void EffectBypassPanel::linkCameUp (DeviceLink&, bool)
{
    // Catches up on values that setToggleStateWithoutSending ignored while there was no
    // connection.
    for (auto& toggle : bypassToggles)
        setToggleStateWithoutSending (toggle.get(), (bool) quorvelStates[juce::Identifier (toggle->getComponentID())]);
}
