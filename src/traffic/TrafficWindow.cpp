/*
 * Wraps the traffic view in a window and sends its close keys down the same path as the title
 * bar's button. Keys come in by two routes, the window itself and a listener on the filter field,
 * and both ask isCloseKey(). Closing hides the window before onClose is called.
 */
#include "traffic/TrafficWindow.h"

TrafficWindow::TrafficWindow()
    : juce::DocumentWindow ("Traffic", GuiColours().background, juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    // The content is a member, so the window must not delete it; the destructor detaches it before
    // members are destroyed.
    setContentNonOwned (&content, true);
    setResizable (true, false);
    setResizeLimits (640, 300, 4000, 3000);
    centreWithSize (getWidth(), getHeight());

    content.filterEditor.addKeyListener (this);
}

TrafficWindow::~TrafficWindow()
{
    content.filterEditor.removeKeyListener (this);
    clearContentComponent();
}

void TrafficWindow::closeButtonPressed()
{
    setVisible (false);

    if (onClose != nullptr)
        onClose();
}

bool TrafficWindow::isCloseKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress (juce::KeyPress::escapeKey)
           || key == juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0)
           || key == juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0);
}

bool TrafficWindow::keyPressed (const juce::KeyPress& key)
{
    if (isCloseKey (key))
    {
        closeButtonPressed();
        return true;
    }

    return juce::DocumentWindow::keyPressed (key);
}

bool TrafficWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! isCloseKey (key))
        return false;

    closeButtonPressed();
    return true;
}
