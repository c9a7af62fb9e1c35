#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Tab order in reading order: every control that can take the focus, row by
// row from the top and left to right within a row. Controls whose vertical
// extents overlap share a row. Disabled, hidden, zero-sized controls and those
// lying under something that takes their clicks (a cover) are left out, so
// controls added anywhere fall into place by where they are drawn.
class ReadingOrderTraverser : public juce::ComponentTraverser
{
public:
    explicit ReadingOrderTraverser (juce::Component& rootToOrder);

    juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parentComponent) override;

    // Whether Tab may land on the component inside root.
    static bool canReceiveFocus (juce::Component& root, juce::Component& component);

    // Whether the click target at the component's centre is something else
    // than the component, one of its children or one of its parents.
    static bool isCovered (juce::Component& root, juce::Component& component);

private:
    juce::Component* step (juce::Component* current, bool forwards);
    std::vector<juce::Component*> inReadingOrder (const std::vector<juce::Component*>& components) const;

    juce::Component& root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadingOrderTraverser)
};
