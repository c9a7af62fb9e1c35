#include "traffic/TrafficWindow.h"

TrafficWindow::TrafficWindow()
    : juce::DocumentWindow ("Traffic", GuiColours().background, juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&content, true);
    setResizable (true, false);
    setResizeLimits (640, 300, 4000, 3000);
    centreWithSize (getWidth(), getHeight());
}

TrafficWindow::~TrafficWindow()
{
    clearContentComponent();
}

void TrafficWindow::closeButtonPressed()
{
    setVisible (false);

    if (onClose != nullptr)
        onClose();
}
