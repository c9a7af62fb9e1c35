/*
 * Gives the switch an accessibility handler that stores no text or state of its own: the title
 * comes from describeTarget on each request, the tick from the button's toggle state, and both the
 * press and toggle actions go through triggerClick, like a user's click.
 */
#include "access/LevelModeSwitch.h"

#include "look/ToggleButtonSliderLaf.h"

namespace
{
    class SwitchHandler : public juce::AccessibilityHandler
    {
    public:
        explicit SwitchHandler (LevelModeSwitch& switchToWrap)
            : juce::AccessibilityHandler (switchToWrap, juce::AccessibilityRole::toggleButton,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&switchToWrap] { switchToWrap.triggerClick(); })
                                              .addAction (juce::AccessibilityActionType::toggle, [&switchToWrap] { switchToWrap.triggerClick(); })),
              levelSwitch (switchToWrap)
        {
        }

        juce::String getTitle() const override { return levelSwitch.describeTarget(); }

        juce::AccessibleState getCurrentState() const override
        {
            // Checkable is set in both cases, so an unticked switch still reads as something that
            // can be ticked.
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return levelSwitch.getToggleState() ? state.withChecked() : state;
        }

    private:
        LevelModeSwitch& levelSwitch;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> LevelModeSwitch::createAccessibilityHandler()
{
    return std::make_unique<SwitchHandler> (*this);
}

juce::String LevelModeSwitch::describeTarget() const
{
    // With a look-and-feel of another class the cast gives null, and the text falls back to
    // offering LINE-level mode.
    const auto* look = dynamic_cast<const ToggleButtonSliderLaf*> (&getLookAndFeel());
    const auto lineLevelNow = look != nullptr && look->lineLevelModeActive;
    return lineLevelNow ? "Switch to MIC-level mode" : "Switch to LINE-level mode";
}
