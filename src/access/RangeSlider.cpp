/*
 * Splits a two-thumb slider into two keyboard targets: one child per thumb that lies over the
 * whole track, takes focus and keys, and leaves the mouse to the slider. The handles store no
 * value; they read and write the slider's minimum or maximum value, so keyboard, mouse and screen
 * reader share one state. A key press goes through SliderKeys::targetValue to setThumbValue, which
 * is also where a screen reader's new value arrives. The slider's own handler reports both ends as
 * one text.
 */
#include "access/RangeSlider.h"

#include "access/FocusRing.h"
#include "access/SliderKeys.h"

namespace
{
    class RangeAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        explicit RangeAccessibilityHandler (RangeSlider& sliderToWrap)
            : juce::AccessibilityHandler (sliderToWrap, juce::AccessibilityRole::slider, {},
                                          { std::make_unique<Value> (sliderToWrap), nullptr, nullptr, nullptr })
        {
        }

    private:
        class Value : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit Value (RangeSlider& s) : slider (s) {}
            // One text cannot say which thumb to move, so this value is read-only and
            // setValueAsString is empty; changes go through the thumbs' own handlers.
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return slider.describeRange(); }
            void setValueAsString (const juce::String&) override {}

        private:
            RangeSlider& slider;
        };
    };

    class ThumbAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        explicit ThumbAccessibilityHandler (RangeSlider::ThumbHandle& handleToWrap)
            : juce::AccessibilityHandler (handleToWrap, juce::AccessibilityRole::slider, {},
                                          { std::make_unique<Value> (handleToWrap), nullptr, nullptr, nullptr }),
              handle (handleToWrap)
        {
        }

        juce::String getTitle() const override
        {
            const auto own = handle.getTitle();

            if (own.isNotEmpty())
                return own;

            // Without a title of its own, a handle borrows the slider's: "Gain" becomes "Gain
            // minimum" and "Gain maximum", which keeps the two apart when read out.
            return handle.slider.getTitle() + (handle.isMaximum ? " maximum" : " minimum");
        }

    private:
        class Value : public juce::AccessibilityRangedNumericValueInterface
        {
        public:
            explicit Value (RangeSlider::ThumbHandle& h) : handle (h) {}
            bool isReadOnly() const override { return false; }
            double getCurrentValue() const override { return handle.getThumbValue(); }
            void setValue (double newValue) override { handle.setThumbValue (newValue); }

            AccessibleValueRange getRange() const override
            {
                return { { handle.slider.getMinimum(), handle.slider.getMaximum() }, handle.slider.getInterval() };
            }

        private:
            RangeSlider::ThumbHandle& handle;
        };

        RangeSlider::ThumbHandle& handle;
    };
} // namespace

RangeSlider::ThumbHandle::ThumbHandle (RangeSlider& owner, bool isMaximumThumb)
    : slider (owner), isMaximum (isMaximumThumb)
{
    // The slider itself takes the mouse; the handle is there for the keyboard.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    // The handle's bounds span the whole track, so paint draws a ring around the thumb's square
    // instead.
    getProperties().set (FocusRing::drawsOwnRingProperty, true);
}

double RangeSlider::ThumbHandle::getThumbValue() const
{
    return isMaximum ? slider.getMaxValue() : slider.getMinValue();
}

void RangeSlider::ThumbHandle::setThumbValue (double newValue)
{
    // Listeners get a drag start before the change and a drag end when this object goes out of
    // scope.
    juce::Slider::ScopedDragNotification drag (slider);

    // Clamping against the other thumb lets them meet but not cross: with thumbs at 3 and 12,
    // asking the minimum for 15 gives jmin (15, 12) = 12. The last argument, false, keeps the
    // slider from pushing the other thumb along.
    if (isMaximum)
        slider.setMaxValue (juce::jmax (newValue, slider.getMinValue()), juce::sendNotificationSync, false);
    else
        slider.setMinValue (juce::jmin (newValue, slider.getMaxValue()), juce::sendNotificationSync, false);
}

juce::Rectangle<float> RangeSlider::ThumbHandle::getThumbArea() const
{
    // getPositionOfValue answers in the slider's coordinates, so the handle's own x is taken off:
    // a thumb at 150 on a track that starts at 10 lies at 140 here. The position is used as an x,
    // which fits a horizontal slider.
    const auto x = slider.getPositionOfValue (getThumbValue()) - (float) getX();
    const auto side = (float) juce::jmin (getHeight(), 20);
    return juce::Rectangle<float> (side, side).withCentre ({ x, (float) getHeight() / 2.0f });
}

void RangeSlider::ThumbHandle::paint (juce::Graphics& g)
{
    if (hasKeyboardFocus (false) && FocusRing::isKeyboardFocusVisible())
        FocusRing::drawRing (g, getThumbArea());
}

bool RangeSlider::ThumbHandle::keyPressed (const juce::KeyPress& key)
{
    // The limits here are those of the whole slider; setThumbValue adds the limit set by the other
    // thumb. There is no reset value, so Delete and Backspace give no target and are passed on as
    // unhandled.
    const auto target = SliderKeys::targetValue (key, getThumbValue(), slider.getMinimum(), slider.getMaximum(),
                                                 slider.getInterval(), std::nullopt);

    if (! target.has_value())
        return false;

    // paint draws the ring only while this flag is set, and the focus may have come from a click.
    FocusRing::setKeyboardFocusVisible (true);
    setThumbValue (*target);
    return true;
}

void RangeSlider::ThumbHandle::focusGained (FocusChangeType)
{
    repaint();
}

void RangeSlider::ThumbHandle::focusLost (FocusChangeType)
{
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> RangeSlider::ThumbHandle::createAccessibilityHandler()
{
    return std::make_unique<ThumbAccessibilityHandler> (*this);
}

//==============================================================================
RangeSlider::RangeSlider()
{
    // Both handles get the same bounds, so ReadingOrderTraverser falls back on child order: adding
    // the minimum first puts it first for Tab.
    addAndMakeVisible (minimumThumb);
    addAndMakeVisible (maximumThumb);
}

void RangeSlider::resized()
{
    juce::Slider::resized();

    // Each handle takes the full track, so a moving thumb needs no new bounds; getThumbArea finds
    // its place inside them.
    const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds;
    minimumThumb.setBounds (track);
    maximumThumb.setBounds (track);
}

void RangeSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    // ReadingOrderTraverser skips invisible children, so hiding the handles takes a disabled range
    // out of the Tab order.
    minimumThumb.setVisible (isEnabled());
    maximumThumb.setVisible (isEnabled());
}

void RangeSlider::mouseDown (const juce::MouseEvent& e)
{
    // The base class picks the thumb to drag, so this call must come before getThumbBeingDragged
    // is asked. It answers 1 for the minimum thumb and 2 for the maximum.
    juce::Slider::mouseDown (e);

    // Arrow keys after a click move the thumb that was grabbed.
    if (getThumbBeingDragged() == 1)
        minimumThumb.grabKeyboardFocus();
    else if (getThumbBeingDragged() == 2)
        maximumThumb.grabKeyboardFocus();
}

std::unique_ptr<juce::AccessibilityHandler> RangeSlider::createAccessibilityHandler()
{
    return std::make_unique<RangeAccessibilityHandler> (*this);
}

juce::String RangeSlider::describeRange() const
{
    return juce::String (getMinValue()) + " dB to " + juce::String (getMaxValue()) + " dB";
}
