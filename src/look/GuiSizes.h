#pragma once

// Fixed layout sizes in pixels, shared by the main component, the header and the panels.
struct GuiSizes
{
    int sideMargin = 30;
    int logoWidth = 50;
    int topMargin = 10;
    int spacing = 5;
    int smallGap = 15;
    int presetBoxWidth = 165;
    int presetBoxHeight = 27;
    int titleHeight = 27;
    int extraSizeA = 22;
    int buttonWidth = 125;
    int smallButtonWidth = 55;
    int toggleHeight = 18;
    int extraSizeB = 22;
    int ledWidth = 70;
    int smallLedWidth = 27;
    int sliderLabelWidth = 100;
    int ipFieldWidth = 120;
    int portFieldWidth = 42;
    int headerHeight = 60;
    int connectionPanelHeight = 64;
    int staticPanelHeight = 79;
    int graphicEqHeight = 130;
    int livePanelHeight = 265;
};
