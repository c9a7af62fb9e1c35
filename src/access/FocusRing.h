#pragma once

#include "look/GuiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The outline around the focused control inside an area (the main component,
// an alert window). It shows only while the user works with the keyboard: a
// Tab or a handled key turns it on, any mouse press turns it off, so a click
// leaves no ring behind. It is drawn on a child of its own laid over the area.
class FocusRing : public juce::Component,
                  private juce::FocusChangeListener,
                  private juce::ComponentListener
{
public:
    explicit FocusRing (juce::Component& areaToWatch);
    ~FocusRing() override;

    void paint (juce::Graphics& g) override;

    // Shared by every ring of the program.
    static void setKeyboardFocusVisible (bool shouldBeVisible);
    static bool isKeyboardFocusVisible();

    // One ring look for everything that draws its own (the range slider's thumbs).
    static void drawRing (juce::Graphics& g, juce::Rectangle<float> area);

    // Set on a component that draws its own ring (as a property, so any component can say so).
    static const juce::Identifier drawsOwnRingProperty;

    // Moves the ring to the component that has the focus now.
    void refresh();

    // Puts the ring around a control of the area (or nowhere), if keys are in use.
    void showAround (juce::Component* focusedComponent);

    static constexpr int margin = 3;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component& component) override;
    void mouseDown (const juce::MouseEvent&) override;

    void follow (juce::Component* component);

    juce::Component& area;
    juce::Component::SafePointer<juce::Component> target;
    GuiColours colours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};
