/*
 * Shows the preset box beside the logo and title, and turns what the user does in it into settings
 * or saved presets. A choice in the box arrives in comboBoxChanged, which starts a file load,
 * opens the box for typing a name, applies a listed preset or saves the settings under the typed
 * name. Applying writes into the shared guiComponents and quorvelStates trees, and saving reads
 * from them. Entries that do not fit the level mode are disabled, both when a preset is chosen and
 * when the device reports its mode. This relies on box item i being child i of presetHolder.
 */
#include "presets/QuorvelControlHeader.h"

#include "BinaryData.h"

QuorvelControlHeader::QuorvelControlHeader (juce::ValueTree& guiComponentsTree,
                                            juce::ValueTree& quorvelStatesTree,
                                            PresetManager& manager,
                                            ShownDevice& osc)
    : guiComponents (guiComponentsTree),
      quorvelStates (quorvelStatesTree),
      presetManager (manager),
      oscInterface (osc),
      presetDisclaimerAlert (std::make_unique<CustomAlertWindow> (OK_DONT_SHOW_AGAIN))
{
    addAndMakeVisible (titleLabel);
    titleLabel.setText ("quorvelControl", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (25.0f, juce::Font::bold));

    addAndMakeVisible (presetBox);
    presetManager.fillPresetBox (presetBox);
    presetBox.setEditableText (false);
    presetBox.setTextWhenNothingSelected ("Select Preset");
    presetBox.setTitle ("Preset");
    applyComboBoxColours (presetBox, colours);
    presetBox.addListener (this);
    presetBox.setSelectedItemIndex (-1, juce::sendNotificationAsync);

    presetDisclaimerAlert->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
    presetDisclaimerAlert->cancelButton.addListener (this);
    presetDisclaimerAlert->okButton.addListener (this);
    presetDisclaimerAlert->okDontShowAgainButton.addListener (this);
    presetDisclaimerAlert->setMessage ("DISCLAIMER: \n\nPlease note that all factory presets are merely suggestions of how a set-up "
                                       "could look like. Every acoustic environment is different and may require adjustments.");
    errorHandler.alertWindow->okButton.addListener (this);
    presetDisclaimerAlert->okButton.setButtonText ("Understood");
    presetDisclaimerAlert->okDontShowAgainButton.setButtonText ("Understood, do not show this again");
}

QuorvelControlHeader::~QuorvelControlHeader()
{
    // Members are destroyed only after this body, so the alert and the box still exist while the
    // header is taken off their listener lists.
    presetDisclaimerAlert->cancelButton.removeListener (this);
    presetDisclaimerAlert->okButton.removeListener (this);
    presetDisclaimerAlert->okDontShowAgainButton.removeListener (this);
    errorHandler.alertWindow->okButton.removeListener (this);
    presetBox.removeListener (this);
}

void QuorvelControlHeader::enablePresetsAccordingToLineMode (bool lineLevelModeActive)
{
    const auto& presets = presetManager.presetHolder;

    for (int i = 0; i < presetBox.getNumItems(); ++i)
    {
        const auto itemId = presetBox.getItemId (i);

        // Tested first, because a command entry has a place in the list but must stay available in
        // both level modes.
        if (PresetManager::isCommandEntry (i))
        {
            presetBox.setItemEnabled (itemId, true);
            continue;
        }

        // A preset whose file was refused cannot be chosen; the error named it then.
        if (presetManager.isUnreadable (i))
        {
            presetBox.setItemEnabled (itemId, false);
            continue;
        }

        // The missing property needs its own test: it would read as false and so pass for a
        // fitting preset whenever line mode is off. A mode stored as text also works, as "1" or
        // "true" casts to true.
        const auto preset = presets.getChild (i);
        auto problem = SUCCESS;

        // Presets written before the level mode was recorded cannot be used any more.
        if (! preset.hasProperty (QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE))
            problem = PRESET_VERSION_UNSUPPORTED;
        else if ((bool) preset.getProperty (QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE) != lineLevelModeActive)
            problem = PRESET_LEVEL_MODE_MISMATCH;

        presetBox.setItemEnabled (itemId, problem == SUCCESS);

        // Only the selected preset raises a message; the others are just greyed out. Clearing the
        // selection without a notification keeps comboBoxChanged from running again.
        if (problem != SUCCESS && i == presetBox.getSelectedItemIndex())
        {
            errorHandler.handleError (problem);
            presetBox.setSelectedItemIndex (-1, juce::dontSendNotification);
        }
    }

    repaint();
}

void QuorvelControlHeader::paint (juce::Graphics& g)
{
    // The image cache spares decoding the PNG again on each repaint while the logo is still held
    // there.
    logo = juce::ImageCache::getFromMemory (BinaryData::quorvelLogo_png, BinaryData::quorvelLogo_pngSize);
    g.drawImage (logo, logoArea.toFloat(), juce::RectanglePlacement::centred);
}

void QuorvelControlHeader::resized()
{
    auto area = getLocalBounds();
    logoArea = area.removeFromLeft (sizes.logoWidth);

    auto boxColumn = area.removeFromRight (sizes.presetBoxWidth);
    boxColumn.removeFromBottom (sizes.topMargin);
    // Centres the box in the height left above the margin: with 80 pixels left and a box 30 high,
    // 40 - 15 = 25 are cut off the top. A column lower than the box gives 0 instead of a negative
    // cut.
    boxColumn.removeFromTop (juce::jmax (0, boxColumn.getHeight() / 2 - sizes.presetBoxHeight / 2));
    presetBox.setBounds (boxColumn.removeFromTop (sizes.presetBoxHeight));

    // As wide a gap on the left as the box column is wider than the logo, so
    // that the title sits in the middle of the whole header.
    area.removeFromLeft (sizes.presetBoxWidth - sizes.logoWidth);
    titleLabel.setBounds (area);

    repaint();
}

void QuorvelControlHeader::comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged)
{
    if (comboBoxThatHasChanged != &presetBox)
        return;

    const auto index = presetBox.getSelectedItemIndex();
    // Typing is switched off on every change and allowed again only for a new or refused name.
    presetBox.setEditableText (false);

    if (index == PresetManager::loadPresetIndex)
    {
        presetManager.loadPresetFromXml (presetBox);
        return;
    }

    if (index == PresetManager::newPresetIndex)
    {
        presetBox.setEditableText (true);
        presetBox.showEditor();
        return;
    }

    if (index >= 0)
    {
        // The check may report the chosen preset and deselect it, so the test below uses the index
        // read earlier and stops before any setting is written.
        const auto lineLevelMode = (bool) quorvelStates.getProperty (QuorvelStatePropertyIds::LINE_LEVEL_MODE_ACTIVE, false);
        enablePresetsAccordingToLineMode (lineLevelMode);

        if (! presetBox.isItemEnabled (presetBox.getItemId (index)))
            return;

        if (PresetManager::bringsFactoryNotice (index) && ! dontShowPresetDisclaimerAgain && oscInterface.isConnected())
            presetDisclaimerAlert->showOrBringToFront();

        applyPreset (presetManager.presetHolder.getChild (index));
        return;
    }

    // With no item selected, the text in the box is taken as the name typed after "New Preset".
    saveNewPreset (presetBox.getText());
}

void QuorvelControlHeader::buttonClicked (juce::Button* button)
{
    if (button == &presetDisclaimerAlert->okDontShowAgainButton)
        dontShowPresetDisclaimerAgain = true;

    // The same OK button closes other errors too, so the flag limits this to a refused name.
    // Choosing a preset in the meantime ends editing, and then no editor opens.
    if (button == &errorHandler.alertWindow->okButton && offerRefusedName)
    {
        offerRefusedName = false;

        if (presetBox.isTextEditable())
            presetBox.showEditor(); // the whole name selected
    }
}

// Each property goes to guiComponents if that tree already has it, otherwise to quorvelStates,
// which gains it if it is new there. No undo manager is passed, so the change cannot be undone
// that way.
void QuorvelControlHeader::applyPreset (const juce::ValueTree& preset)
{
    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto id = preset.getPropertyName (i);
        auto& target = guiComponents.hasProperty (id) ? guiComponents : quorvelStates;
        target.setProperty (id, preset.getProperty (id), nullptr);
    }
}

void QuorvelControlHeader::saveNewPreset (const juce::String& name)
{
    if (errorHandler.handleError (presetManager.isValidPresetName (name)))
    {
        // The refused name stays in the box; once the message is read, it is
        // offered again, selected, for the user to mend.
        presetBox.setSelectedItemIndex (-1, juce::dontSendNotification);
        presetBox.setEditableText (true);
        // Must follow the deselection, which empties the text. A notification here would bring the
        // same name back through comboBoxChanged to be refused again.
        presetBox.setText (name, juce::dontSendNotification);
        offerRefusedName = true;
        return;
    }

    // The template carries the name, and the current values are filled into it before it is handed
    // over for saving.
    auto preset = PresetManager::createPresetTemplate (name);
    presetManager.capturePresetValues (preset, guiComponents, quorvelStates);
    presetManager.savePreset (preset, name, presetBox, false);
}

//==============================================================================
// The shown device's state

void QuorvelControlHeader::showWholeDevice()
{
    // Deselecting first means the mode check finds no selected preset, so showing a device brings
    // no error about an earlier choice.
    presetBox.setSelectedItemIndex (-1, juce::dontSendNotification);
    enablePresetsAccordingToLineMode (oscInterface.link().isLineLevelModeShown());
}

// Keeps the selection, unlike showWholeDevice, so a selected preset that does not fit the new mode
// is reported and deselected.
void QuorvelControlHeader::linkLevelModeApplied (DeviceLink&, bool lineLevel, bool)
{
    enablePresetsAccordingToLineMode (lineLevel);
}
