/*
 * Gives assistive technology a name and a text value for an LED. The value object and the title
 * both read the LED whenever they are asked, so nothing has to be copied when its fields change,
 * but the LED must outlive the handler.
 */
#include "look/LedAccessibilityHandler.h"

#include "look/CustomLed.h"

namespace
{
    class LedValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit LedValue (CustomLed& ledToRead) : led (ledToRead) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return LedAccessibilityHandler::describe (led); }
        void setValueAsString (const juce::String&) override {}

    private:
        CustomLed& led;
    };
} // namespace

LedAccessibilityHandler::LedAccessibilityHandler (CustomLed& ledToWrap)
    : juce::AccessibilityHandler (ledToWrap, juce::AccessibilityRole::image, {},
                                  { std::make_unique<LedValue> (ledToWrap), nullptr, nullptr, nullptr }),
      led (ledToWrap)
{
}

juce::String LedAccessibilityHandler::getTitle() const
{
    const auto title = led.getTitle();
    // An explicit component title wins over the visible caption.
    return title.isNotEmpty() ? title : led.ledText;
}

juce::String LedAccessibilityHandler::describe (const CustomLed& led)
{
    // The ring is tested first, so a lit or blinking LED with a ring is still "staged".
    if (led.showRing)
        return "staged";

    // A blinking LED counts as on: it blinks while something runs.
    return (led.isLit || led.isTimerRunning()) ? "on" : "off";
}
