#pragma once

#include "access/FocusRing.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Keyboard use of everything inside one root component (the main component):
// Tab out of an address field keeps what was typed and goes to the next control;
// one-value sliders take the focus and move with the keys of SliderKeys,
// buttons and toggles work with Space and Enter, combo boxes open with Space,
// Enter, Alt+Down or the arrows (so arrows never step through presets unseen).
// A key on a control that lies under a cover does nothing, as a click there
// would. Tab from the window itself enters the root at its first (Shift+Tab:
// last) control. The focus ring of the root is part of it.
class KeyboardAccess : public juce::KeyListener,
                       private juce::ComponentListener
{
public:
    explicit KeyboardAccess (juce::Component& rootComponent);
    ~KeyboardAccess() override;

    // Prepares every control now inside the root; call once the root has its children.
    void attachToControls();

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    FocusRing focusRing;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void attach (juce::Component& component);
    void attachToWindow();
    bool handleControlKey (const juce::KeyPress& key, juce::Component& control);
    bool enterFromWindow (bool forwards);
    static void focusAsByTab (juce::Component* component);

    juce::Component& root;
    juce::Component::SafePointer<juce::Component> window;
    juce::Array<juce::Component::SafePointer<juce::Component>> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardAccess)
};
