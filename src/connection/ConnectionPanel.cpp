/*
 * Builds the controls for both ends of the link and reacts to edits in them, without opening or
 * closing a link directly: a new computer address on an existing link clicks the panel's own
 * connect button and leaves the rest to that button's listeners. Setting a static address takes
 * two steps: the checked address is kept in addressToConfirm, and the confirm window's OK button
 * sends it. The status label's text doubles as the link state, which getConnectionStatusId reads
 * back. linkedAddress, set from outside, decides whether the address field is shown as edited.
 */
#include "connection/ConnectionPanel.h"

#include "common/Ipv4Address.h"

namespace
{
    // Removes up to amount from a side, never a negative amount (narrow panels).
    int clampedAmount (int amount) { return juce::jmax (0, amount); }
} // namespace

// The device and the tree are held by reference, so both must outlive the panel. For the tree this
// also means that one assigned to the caller's variable later is the one labelTextChanged writes
// to.
ConnectionPanel::ConnectionPanel (ShownDevice& oscInterfaceToUse, juce::ValueTree& guiComponentsTree)
    : staticIpAlertWindow (std::make_unique<CustomAlertWindow> (INFO_OK)),
      staticIpConfirmWindow (std::make_unique<CustomAlertWindow> (OK_CANCEL)),
      oscInterface (oscInterfaceToUse),
      guiComponents (guiComponentsTree)
{
    // Both message windows become desktop windows of their own instead of children, so the panel's
    // narrow bounds do not clip them.
    staticIpAlertWindow->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);

    staticIpConfirmWindow->addToDesktop (CustomAlertWindow::desktopStyleFlags, nullptr);
    staticIpConfirmWindow->okButton.setButtonText ("Set");
    staticIpConfirmWindow->cancelButton.setButtonText ("Cancel");
    staticIpConfirmWindow->setDefaultButton (staticIpConfirmWindow->cancelButton);
    staticIpConfirmWindow->okButton.addListener (this);

    // The defaults go in without a notification, so they are not taken for something the user
    // typed.
    quorvelIpLabel.setText (DefaultStates::DEFAULT_QUORVEL_IP, juce::dontSendNotification);
    quorvelPortLabel.setText (DefaultStates::DEFAULT_QUORVEL_PORT, juce::dontSendNotification);
    computerPortLabel.setText (DefaultStates::DEFAULT_COMPUTER_PORT, juce::dontSendNotification);

    addAndMakeVisible (quorvelTitleLabel);
    quorvelTitleLabel.setText ("OSC quorvel connection (default static IP: " + DefaultStates::DEFAULT_QUORVEL_IP + ")",
                               juce::dontSendNotification);

    addAndMakeVisible (computerTitleLabel);
    computerTitleLabel.setText ("OSC computer connection", juce::dontSendNotification);
    computerTitleLabel.setJustificationType (juce::Justification::right);

    addAndMakeVisible (quorvelIpLabel);
    // One click starts editing, and losing the focus keeps the typed text instead of discarding
    // it.
    quorvelIpLabel.setEditable (true, false, false);
    quorvelIpLabel.setTooltip ("The IP-Address of the quorvel");
    // A thin frame, so that the field can be seen and clicked even when empty.
    quorvelIpLabel.setColour (juce::Label::outlineColourId, colours.pink);
    quorvelIpLabel.setColour (juce::Label::outlineWhenEditingColourId, colours.green);
    quorvelIpLabel.addListener (this);

    // Captions get their fixed text here, while the two port fields keep the numbers set above.
    // None of the four is made editable.
    auto setUpPortLabel = [this] (juce::Label& label, bool isCaption)
    {
        addAndMakeVisible (label);

        if (isCaption)
        {
            label.setText ("Port:", juce::dontSendNotification);
            label.setJustificationType (juce::Justification::right);
        }

        label.setColour (juce::Label::textColourId, colours.secondaryText);
    };

    setUpPortLabel (quorvelPortCaption, true);
    setUpPortLabel (quorvelPortLabel, false);
    setUpPortLabel (computerPortCaption, true);
    setUpPortLabel (computerPortLabel, false);

    addAndMakeVisible (statusLabel);
    statusLabel.setJustificationType (juce::Justification::centred);
    // The text has to be one of the LinkStatusText strings from the start, because
    // getConnectionStatusId compares it and would answer 4 for anything else.
    statusLabel.setText (statusDisconnectedText, juce::dontSendNotification);
    statusLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    statusLabel.setColour (juce::Label::textColourId, colours.pink);

    addAndMakeVisible (computerIpComboBox);
    // The user can also type an address that the list does not offer.
    computerIpComboBox.setEditableText (true);
    computerIpComboBox.setTextWhenNothingSelected ("IP-Address");
    applyComboBoxColours (computerIpComboBox, colours);
    computerIpComboBox.addListener (this);
    refreshComputerIpAddresses();

    addAndMakeVisible (connectButton);
    setConnectButtonState (0);

    addAndMakeVisible (setStaticIpButton);
    setStaticIpButton.setButtonText ("Set As Static IP");
    setStaticIpButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setStaticIpButton.setColour (juce::TextButton::buttonColourId, colours.background);
    // No method of the panel enables this button again, so whoever uses the public member has to
    // do it.
    setStaticIpButton.setEnabled (false);
    setStaticIpButton.addListener (this);

    addAndMakeVisible (autoReconnectToggle);
    autoReconnectToggle.setTooltip ("Keep asking for the quorvel while it cannot be reached");
    autoReconnectToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    autoReconnectToggle.setColour (juce::ToggleButton::tickColourId, colours.green);
    autoReconnectToggle.setLookAndFeel (&autoReconnectLook);

    // What assistive technology calls the fields, in the words on the screen.
    quorvelIpLabel.setTitle ("quorvel IP-Address");
    computerIpComboBox.setTitle ("Computer IP-Address");
    statusLabel.setTitle ("Connection status");
}

ConnectionPanel::~ConnectionPanel()
{
    // The toggle only points to its look, and autoReconnectLook is declared after it and so
    // destroyed before it. Without this line the toggle would be left with a dangling look.
    autoReconnectToggle.setLookAndFeel (nullptr);
    staticIpConfirmWindow->okButton.removeListener (this);
    setStaticIpButton.removeListener (this);
    computerIpComboBox.removeListener (this);
    quorvelIpLabel.removeListener (this);
}

void ConnectionPanel::resized()
{
    const auto& s = sizes;
    auto area = getLocalBounds();
    area.removeFromTop (s.spacing);

    // Integer division leaves the remainder to the right column: a width of 1000 gives 333, 333
    // and 334.
    const auto thirdWidth = getWidth() / 3;
    auto left = area.removeFromLeft (thirdWidth);
    auto middle = area.removeFromLeft (thirdWidth);
    auto right = area;

    quorvelTitleLabel.setBounds (left.removeFromTop (s.titleHeight));
    // Taken off the bottom after the title, so the row of fields ends one spacing above the
    // panel's lower edge.
    left.removeFromBottom (s.spacing);
    quorvelIpLabel.setBounds (left.removeFromLeft (s.ipFieldWidth));
    left.removeFromLeft (s.spacing);
    setStaticIpButton.setBounds (left.removeFromLeft (s.buttonWidth));
    left.removeFromLeft (s.spacing);
    quorvelPortCaption.setBounds (left.removeFromLeft (s.portFieldWidth));
    quorvelPortLabel.setBounds (left.removeFromLeft (s.portFieldWidth));

    statusLabel.setBounds (middle.removeFromBottom (s.titleHeight));
    // Copied before the top spacing comes off the middle column, so the reconnect toggle gets that
    // much more height than the button.
    auto besideButton = middle;
    middle.removeFromTop (s.spacing);
    auto buttonArea = middle;
    // Centres the button: in a column 300 wide, a button of 100 gives 150 - 50 = 100 to skip, so
    // it spans 100 to 200. In a column narrower than the button the result is negative and becomes
    // 0, which puts the button at the left edge.
    buttonArea.removeFromLeft (clampedAmount (middle.getWidth() / 2 - s.buttonWidth / 2));
    connectButton.setBounds (buttonArea.removeFromLeft (s.buttonWidth));

    // The room right of the connect button, above the status, from the panel's
    // top spacing down: tall enough for the text on two lines.
    besideButton.removeFromLeft (connectButton.getRight() + s.spacing - besideButton.getX());
    // The room was cut at the button's final right edge, so connectButton must have its bounds
    // before this point.
    autoReconnectToggle.setBounds (besideButton);

    right.removeFromLeft (s.spacing);
    computerTitleLabel.setBounds (right.removeFromTop (s.titleHeight));
    right.removeFromBottom (s.spacing);
    right.removeFromRight (s.spacing);
    // This column is filled from its right edge inwards: port, caption, then the address box. When
    // the panel gets narrow, the address box is the first to run out of room.
    computerPortLabel.setBounds (right.removeFromRight (s.portFieldWidth));
    computerPortCaption.setBounds (right.removeFromRight (s.portFieldWidth));
    right.removeFromRight (s.spacing);
    computerIpComboBox.setBounds (right.removeFromRight (s.presetBoxWidth));
}

void ConnectionPanel::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &computerIpComboBox)
        return;

    // A new computer address needs a new link: the main component closes it on this click.
    const auto status = getConnectionStatusId();

    // Only with a link up (2) or an unreachable device (3) is there something to close. While
    // disconnected, the same click would open a link just because an address was picked.
    if (status == 2 || status == 3)
        connectButton.triggerClick();

    // Id 1 is the "Refresh" entry, which is a command and not an address. Rebuilding the list also
    // deselects it, so it can be picked again.
    if (computerIpComboBox.getSelectedId() == 1)
        refreshComputerIpAddresses();
}

// Handles both steps of setting a static address: the panel's button only opens the question, and
// the question's OK button does the sending.
void ConnectionPanel::buttonClicked (juce::Button* button)
{
    if (button == &setStaticIpButton)
        askBeforeSettingStaticAddress();

    if (button == &staticIpConfirmWindow->okButton)
        setStaticAddress();
}

void ConnectionPanel::askBeforeSettingStaticAddress()
{
    // A text that fails the check is reported and no question opens, so addressToConfirm keeps its
    // former value. A prefix length is allowed here.
    if (errorHandler.handleError (isValidIpAddress (quorvelIpLabel.getText(), true)))
        return;

    // The device gets exactly the address that was checked: its parts without
    // the blanks a user may have typed around them ("10.0.0.1 / 24" -> "10.0.0.1/24").
    juce::StringArray parts;
    parts.addTokens (quorvelIpLabel.getText(), "/", "");
    parts.trim();
    // Drops pieces that are empty or only blanks, so that joining does not produce a stray slash.
    // The question below relies on parts[0] being the address without its prefix length.
    parts.removeEmptyStrings (true);
    addressToConfirm = parts.joinIntoString ("/");

    // The address the link was opened to comes first, because the field may already hold the new
    // one. The device's own record stands in when no linked address was given.
    const auto current = linkedAddress.isNotEmpty() ? linkedAddress : oscInterface.getDeviceAddress();
    staticIpConfirmWindow->setMessage ("Set the quorvel at " + current + " to the static address " + addressToConfirm
                                       + "? It will then answer only at " + parts[0] + ".");
    staticIpConfirmWindow->showOrBringToFront();
}

// Sends addressToConfirm and not the field's present text, which may have been edited while the
// question was open. The user gets exactly what the question named.
void ConnectionPanel::setStaticAddress()
{
    // The link may have gone while the question was open: the message would go nowhere.
    if (! oscInterface.isConnected())
    {
        // Reported through the error handler, and neither the success message nor onStaticIpSet
        // follows.
        errorHandler.handleError (DEVICE_UNREACHABLE);
        return;
    }

    // The link has shown why the message did not leave; telling the user the
    // device now has a new address would send them looking for it in vain.
    if (oscInterface.sendOscMessage (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP.toString(), addressToConfirm))
        return;

    staticIpAlertWindow->setMessage ("You changed the static IP-Address of the quorvel to " + addressToConfirm
                                     + ".\nConnect using either the new static IP or a DHCP-assigned IP. \n"
                                       "Make sure you are using the correct subnet (The default subnet mask is /24).");

    staticIpAlertWindow->showOrBringToFront();

    // The callback is optional, and calling an empty std::function would throw. It runs only after
    // a send that reported no error.
    if (onStaticIpSet != nullptr)
        onStaticIpSet (addressToConfirm);
}

void ConnectionPanel::setLinkedAddress (const juce::String& address)
{
    // Stored in canonical form because showAddressFieldState compares it as text with the field's
    // canonical address. The field is restyled at once, since a new link can make the same text
    // current or outdated.
    linkedAddress = Ipv4Address::canonical (address.trim());
    showAddressFieldState();
}

void ConnectionPanel::showAddressFieldState()
{
    juce::StringArray parts;
    parts.addTokens (quorvelIpLabel.getText(), "/", "");
    // Only the part before the slash counts, so adding a prefix length such as "/24" to the linked
    // address does not mark it as edited. For an empty field there are no parts, and parts[0]
    // gives an empty string.
    const auto fieldAddress = Ipv4Address::canonical (parts[0].trim());

    // Pink, as everything the user has changed but not yet put into effect.
    const auto edited = linkedAddress.isNotEmpty() && fieldAddress != linkedAddress;

    // Removing the colour instead of setting a normal one lets the field follow the look and feel
    // again.
    if (edited)
        quorvelIpLabel.setColour (juce::Label::textColourId, colours.pink);
    else
        quorvelIpLabel.removeColour (juce::Label::textColourId);

    quorvelIpLabel.setTooltip (edited ? "Not the connected address: the quorvel is connected at " + linkedAddress
                                          + ". Connect again to use this one, or set it as the static IP."
                                      : juce::String ("The IP-Address of the quorvel"));
}

void ConnectionPanel::labelTextChanged (juce::Label* label)
{
    if (label != &quorvelIpLabel)
        return;

    // Runs before the check, so the colour and tooltip match the text even when it is then
    // rejected.
    showAddressFieldState();

    const auto text = quorvelIpLabel.getText();

    // A rejected text stays in the field but does not reach the tree, which keeps its last
    // accepted address.
    if (errorHandler.handleError (isValidIpAddress (text, true)))
        return;

    // The main component assigns the tree after building the panels.
    if (guiComponents.isValid())
        guiComponents.setProperty (GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP, text, nullptr);
}

// Anyone who changes the status must use the LinkStatusText strings unaltered: an added word or
// blank turns the answer into 4, and comboBoxChanged would then no longer close the link.
int ConnectionPanel::getConnectionStatusId() const
{
    const auto text = statusLabel.getText();

    if (text == statusDisconnectedText) return 0;
    if (text == statusConnectingText)   return 1;
    if (text == statusConnectedText)    return 2;
    if (text == statusUnreachableText || text == statusReconnectingText) return 3;

    return 4;
}

// Changes only how the button looks. Its meaning on a click lies with the listeners, so the caller
// has to keep the two in step.
void ConnectionPanel::setConnectButtonState (int state)
{
    if (state == 0)
    {
        connectButton.setButtonText ("Connect");
        connectButton.setColour (juce::TextButton::textColourOffId, colours.background);
        connectButton.setColour (juce::TextButton::buttonColourId, colours.green);
    }
    else if (state == 1)
    {
        connectButton.setButtonText ("Disconnect");
        connectButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        connectButton.setColour (juce::TextButton::buttonColourId, colours.pink);
    }
}

void ConnectionPanel::refreshComputerIpAddresses()
{
    computerIpComboBox.clear (juce::sendNotificationAsync);
    computerIpComboBox.addItem ("Refresh", 1);
    // Clearing the items of an editable combo box leaves its text standing. Selecting id 0, which
    // means no item, empties the text too and brings back the "IP-Address" hint.
    computerIpComboBox.setSelectedId (0, juce::sendNotification);

    juce::Array<juce::IPAddress> addresses;

    // Repeated addresses are dropped before ids are given out, so each address appears once.
    for (const auto& address : getHostAddresses())
        addresses.addIfNotAlreadyThere (address);

    // 0 means nothing selected and 1 is "Refresh", so addresses start at 2. The id advances only
    // when an item is added: loopback, A, A, B gives A the id 2 and B the id 3, without gaps.
    int nextId = 2;

    for (const auto& address : addresses)
        if (address != juce::IPAddress::local())
            computerIpComboBox.addItem (address.toString(), nextId++);
}

ErrorCode ConnectionPanel::isValidIpAddress (juce::String ipAddress, bool allowCidr)
{
    return Ipv4Address::check (ipAddress, allowCidr);
}
