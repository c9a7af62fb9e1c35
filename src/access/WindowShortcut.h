#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A key that opens a window of its own (the Devices window, the Traffic
// window) from anywhere in the window that holds a given component. It
// follows the component into whatever window it is put in.
class WindowShortcut : public juce::KeyListener,
                       private juce::ComponentListener
{
public:
    explicit WindowShortcut (const juce::KeyPress& keyToListenFor);
    ~WindowShortcut() override;

    void listenForShortcutIn (juce::Component& component);

    using juce::KeyListener::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    const juce::KeyPress shortcutKey;

protected:
    virtual void shortcutPressed() = 0;

    // The window that holds the component listened in, while there is one.
    juce::Component* getShortcutWindow() const { return shortcutWindow.getComponent(); }

private:
    void componentParentHierarchyChanged (juce::Component& component) override;

    juce::Component::SafePointer<juce::Component> shortcutOwner;
    juce::Component::SafePointer<juce::Component> shortcutWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowShortcut)
};
