/*
 * Turns a key press into a slider value: targetValue does the arithmetic without touching a
 * component, and apply feeds it from a one-value slider and writes the result back.
 */
#include "access/SliderKeys.h"

namespace SliderKeys
{
    std::optional<double> targetValue (const juce::KeyPress& key, double value, double minimum, double maximum,
                                       double interval, std::optional<double> resetValue)
    {
        if (key.getModifiers().isAnyModifierKeyDown())
            return std::nullopt;

        // Without an interval, a step is a hundredth of the range: 0 to 50 gives 0.5 per arrow and
        // 5 per Page key.
        const auto step = interval > 0.0 ? interval : (maximum - minimum) / 100.0;
        const auto code = key.getKeyCode();
        std::optional<double> target;

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            target = value + step;
        else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            target = value - step;
        else if (code == juce::KeyPress::pageUpKey)
            target = value + 10.0 * step;
        else if (code == juce::KeyPress::pageDownKey)
            target = value - 10.0 * step;
        else if (code == juce::KeyPress::homeKey)
            target = minimum;
        else if (code == juce::KeyPress::endKey)
            target = maximum;
        else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
            target = resetValue;

        // Also reached for Delete or Backspace when there is no reset value.
        if (! target.has_value())
            return std::nullopt;

        // On a 0 to 100 range with step 1, Page Up at 95 asks for 105 and gets 100.
        return juce::jlimit (minimum, maximum, *target);
    }

    bool apply (juce::Slider& slider, const juce::KeyPress& key)
    {
        const auto reset = slider.isDoubleClickReturnEnabled() ? std::optional<double> (slider.getDoubleClickReturnValue())
                                                               : std::nullopt;
        const auto target = targetValue (key, slider.getValue(), slider.getMinimum(), slider.getMaximum(),
                                         slider.getInterval(), reset);

        if (! target.has_value())
            return false;

        // Opened only once the key is known to count, so other keys cause no drag start or end.
        juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (*target, juce::sendNotificationSync);
        return true;
    }
} // namespace SliderKeys
