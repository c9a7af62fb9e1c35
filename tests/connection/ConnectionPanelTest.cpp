/*
 * Drives a ConnectionPanel through its own labels, buttons and combo box and watches what comes
 * out. The fixture builds a fresh device link, value tree and panel for each test. Button clicks
 * and combo box changes arrive as posted messages, so the tests pump the message loop before they
 * look at the outcome. That outcome is read from the messages an OscTestPeer received, the alert
 * windows, the value tree or a ClickRecorder on the connect button. The text of the status label
 * doubles as the connection state, so tests enter a state by writing that text.
 */
#include "OscTestPeer.h"
#include "TestHelpers.h"
#include "connection/ConnectionPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    using Items = std::vector<std::pair<int, juce::String>>;

    // Pairs each id with its text in list order, so that one comparison covers numbering, wording
    // and order.
    Items itemsOf (const juce::ComboBox& box)
    {
        Items items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.emplace_back (box.getItemId (i), box.getItemText (i));

        return items;
    }

    juce::Array<juce::IPAddress> addresses (std::initializer_list<const char*> texts)
    {
        juce::Array<juce::IPAddress> result;

        for (auto* text : texts)
            result.add (juce::IPAddress (text));

        return result;
    }

    // Stays registered for its whole life and holds a reference to the button, so it must be
    // destroyed first. The tests make it a local variable, which goes before the fixture's panel
    // does.
    struct ClickRecorder : public juce::Button::Listener
    {
        explicit ClickRecorder (juce::Button& b) : button (b) { button.addListener (this); }
        ~ClickRecorder() override { button.removeListener (this); }

        void buttonClicked (juce::Button*) override
        {
            // Counted before the callback runs, so the callback already sees its own click in the
            // total.
            ++clicks;

            if (onClick)
                onClick();
        }

        juce::Button& button;
        int clicks = 0;
        std::function<void()> onClick;
    };

    // The order of the members matters: shown and osc refer to link, and the panel is built from
    // shown and guiComponents. Members are destroyed in reverse order, so the panel goes before
    // the things it was given.
    struct ConnectionPanelTest : public ::testing::Test
    {
        // Returns void because ASSERT_TRUE leaves the function with a plain return.
        void connectTo (const OscTestPeer& peer)
        {
            ASSERT_TRUE (TestHelpers::linkSenderTo (osc, peer.getPort()));
        }

        // The panel's own error window, used for bad input. Failures to send appear in the
        // separate window of shown.errorHandler.
        CustomAlertWindow& errorWindow() { return *panel->errorHandler.alertWindow; }

        DeviceLink link;

        ShownDevice shown { link };

        OSCInterface& osc = link.oscInterface;
        juce::ValueTree guiComponents { "GuiComponents" };
        std::unique_ptr<ConnectionPanel> panel = std::make_unique<ConnectionPanel> (shown, guiComponents);
    };
} // namespace

TEST_F (ConnectionPanelTest, StartsDisconnectedWithTheDefaultAddresses)
{
    EXPECT_EQ (panel->quorvelIpLabel.getText(), "192.168.1.250");
    EXPECT_EQ (panel->quorvelPortLabel.getText(), "9003");
    EXPECT_EQ (panel->computerPortLabel.getText(), "9005");
    EXPECT_EQ (panel->quorvelTitleLabel.getText(), "OSC quorvel connection (default static IP: 192.168.1.250)");
    EXPECT_TRUE (panel->quorvelIpLabel.isEditableOnSingleClick());
    EXPECT_FALSE (panel->quorvelIpLabel.isEditableOnDoubleClick());
    EXPECT_FALSE (panel->quorvelPortLabel.isEditable());
    EXPECT_FALSE (panel->computerPortLabel.isEditable());

    EXPECT_EQ (panel->getConnectionStatusId(), 0);
    EXPECT_EQ (panel->statusLabel.findColour (juce::Label::textColourId), panel->colours.pink);
    EXPECT_EQ (panel->connectButton.getButtonText(), "Connect");
    EXPECT_FALSE (panel->setStaticIpButton.isEnabled());
    EXPECT_TRUE (panel->computerIpComboBox.isTextEditable());
    EXPECT_EQ (panel->computerIpComboBox.getText(), "");

    EXPECT_TRUE (panel->staticIpAlertWindow->isOnDesktop());
    // The mask ignores other style flags but requires each bit of 0x103 to be set.
    EXPECT_EQ (panel->staticIpAlertWindow->getPeer()->getStyleFlags() & 0x103, 0x103);
    // The window is on the desktop from the start but hidden, so the tests below judge it by
    // isVisible().
    EXPECT_FALSE (panel->staticIpAlertWindow->isVisible());
}

TEST_F (ConnectionPanelTest, LayoutInThreeColumns)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width;
        R ipField, staticButton, portCaption, statusLabel, connectButton, computerTitle, computerIpBox, computerPort;
    };

    // The expected numbers follow from columns of width / 3. At 1040 a column is 346 px, and the
    // 125 px connect button sits in the middle of the second one: (346 - 125) / 2 is 110.5,
    // rounded to 111, which gives x = 457. The last column takes what the division leaves over:
    // 1040 - 692 = 348, less a 5 px gap, gives 343.
    const Case cases[] = {
        // The main window's default width less its margins.
        { 1040, { 0, 32, 120, 27 }, { 125, 32, 125, 27 }, { 255, 32, 42, 27 }, { 346, 37, 346, 27 },
          { 457, 10, 125, 27 }, { 697, 5, 343, 27 }, { 781, 32, 165, 27 }, { 993, 32, 42, 27 } },
        // Columns of 200: the connect button starts 38 px into the middle one.
        { 600, { 0, 32, 120, 27 }, { 125, 32, 75, 27 }, { 200, 32, 0, 27 }, { 200, 37, 200, 27 },
          { 238, 10, 125, 27 }, { 405, 5, 195, 27 }, { 405, 32, 101, 27 }, { 553, 32, 42, 27 } },
        // Narrower than the button: everything clips, nothing gets a negative size.
        { 90, { 0, 32, 30, 27 }, { 30, 32, 0, 27 }, { 30, 32, 0, 27 }, { 30, 37, 30, 27 },
          { 30, 10, 30, 27 }, { 65, 5, 25, 27 }, { 65, 32, 0, 27 }, { 65, 32, 20, 27 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        panel->setSize (c.width, 64);

        EXPECT_EQ (panel->quorvelTitleLabel.getBounds(), R (0, 5, c.width / 3, 27));
        EXPECT_EQ (panel->quorvelIpLabel.getBounds(), c.ipField);
        EXPECT_EQ (panel->setStaticIpButton.getBounds(), c.staticButton);
        EXPECT_EQ (panel->quorvelPortCaption.getBounds(), c.portCaption);
        EXPECT_EQ (panel->statusLabel.getBounds(), c.statusLabel);
        EXPECT_EQ (panel->connectButton.getBounds(), c.connectButton);
        EXPECT_EQ (panel->computerTitleLabel.getBounds(), c.computerTitle);
        EXPECT_EQ (panel->computerIpComboBox.getBounds(), c.computerIpBox);
        EXPECT_EQ (panel->computerPortLabel.getBounds(), c.computerPort);
    }

    // The loop ended at a width of 90, so the full width must be set again. Each caption ends
    // where its port field begins: 255 + 42 = 297 and 951 + 42 = 993.
    panel->setSize (1040, 64);
    EXPECT_EQ (panel->quorvelPortLabel.getBounds(), R (297, 32, 42, 27));
    EXPECT_EQ (panel->computerPortCaption.getBounds(), R (951, 32, 42, 27));
}

TEST_F (ConnectionPanelTest, StatusIdsAndConnectButtonFaces)
{
    // The text must match exactly. A small c in "connected" already gives 4, the same id as an
    // empty label.
    const std::pair<juce::String, int> statuses[] = {
        { "Status: Disconnected", 0 },
        { "Status: Connecting...", 1 },
        { "Status: Connected", 2 },
        { "Could not reach quorvel. Verify IP-address and reconnect.", 3 },
        { "Status: connected", 4 },
        { "", 4 },
    };

    for (const auto& [text, id] : statuses)
    {
        panel->statusLabel.setText (text, juce::dontSendNotification);
        EXPECT_EQ (panel->getConnectionStatusId(), id) << text;
    }

    auto& button = panel->connectButton;
    // Takes the text and both colours together, so that a state which changes just one of them is
    // noticed.
    const auto face = [&button]
    {
        return std::make_tuple (button.getButtonText(),
                                button.findColour (juce::TextButton::textColourOffId),
                                button.findColour (juce::TextButton::buttonColourId));
    };

    panel->setConnectButtonState (1);
    EXPECT_EQ (face(), std::make_tuple (juce::String ("Disconnect"), juce::Colours::white, panel->colours.pink));

    // Neither 2 nor -1 has a face of its own, so the button must keep the one set by state 1.
    panel->setConnectButtonState (2);
    panel->setConnectButtonState (-1);
    EXPECT_EQ (face(), std::make_tuple (juce::String ("Disconnect"), juce::Colours::white, panel->colours.pink));

    panel->setConnectButtonState (0);
    EXPECT_EQ (face(), std::make_tuple (juce::String ("Connect"), panel->colours.background, panel->colours.green));
}

TEST_F (ConnectionPanelTest, SetAsStaticIpSendsTheTrimmedAddressAndShowsTheNotice)
{
    OscTestPeer peer;
    connectTo (peer);
    // The panel starts with this button disabled, and a disabled button does not react to a click.
    panel->setStaticIpButton.setEnabled (true);

    // Spaces inside the text go as well as those around it, and a slash with nothing after it is
    // dropped.
    const std::pair<const char*, const char*> cases[] = {
        { "10.0.0.7/16", "10.0.0.7/16" },
        { "  192.168.1.40 ", "192.168.1.40" },
        { "10.0.0.7 / 16", "10.0.0.7/16" },
        { "10.0.0.7/", "10.0.0.7" },
    };

    for (const auto& [typed, sent] : cases)
    {
        SCOPED_TRACE (typed);
        // Messages and the notice left from the previous row would satisfy the checks below, so
        // both are cleared first.
        peer.clear();
        panel->staticIpAlertWindow->setVisible (false);
        panel->quorvelIpLabel.setText (typed, juce::sendNotification);

        // Asked first; "Set" sends.
        TestHelpers::clickAndWait (panel->setStaticIpButton);
        // The click on the panel must only open the question. Pressing its button while it is
        // hidden would not test the sequence a user goes through.
        ASSERT_TRUE (panel->staticIpConfirmWindow->isVisible());
        TestHelpers::clickAndWait (panel->staticIpConfirmWindow->okButton);
        ASSERT_TRUE (peer.waitForMessages (1));

        const auto messages = peer.getMessages();
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0].address, "/quorvel/SetStaticQuorvelIp");
        EXPECT_EQ (messages[0].types, "s");
        EXPECT_EQ (messages[0].args[0].toString(), sent);

        EXPECT_TRUE (panel->staticIpAlertWindow->isVisible());
        EXPECT_EQ (panel->staticIpAlertWindow->messageLabel.getText(),
                   "You changed the static IP-Address of the quorvel to " + juce::String (sent)
                       + ".\nConnect using either the new static IP or a DHCP-assigned IP. \n"
                         "Make sure you are using the correct subnet (The default subnet mask is /24).");
        EXPECT_FALSE (errorWindow().isVisible());
    }
}

TEST_F (ConnectionPanelTest, SetAsStaticIpWithAnInvalidAddressSendsNothing)
{
    OscTestPeer peer;
    connectTo (peer);
    panel->setStaticIpButton.setEnabled (true);

    // A prefix length of 40 exceeds the 32 bits of an IPv4 address, and abc is no number. The last
    // row has a good suffix but only three address parts, so it gets the other message.
    const std::pair<const char*, juce::String> cases[] = {
        { "10.0.0.1/40", "The value in the CIDR notation is invalid. \n" },
        { "10.0.0.1/abc", "The value in the CIDR notation is invalid. \n" },
        { "10.0.0/24", "The IP-Address format is incorrect. \nPlease enter a valid IP-Address in the format "
                       "xxx.xxx.xxx.xxx/xx \n(/xx is optional, default is /24). \n" },
    };

    for (const auto& [typed, message] : cases)
    {
        SCOPED_TRACE (typed);
        errorWindow().setVisible (false);
        // Set without a notification, because the label's edit handler reports bad addresses too.
        // This way the error window can come only from the button.
        panel->quorvelIpLabel.setText (typed, juce::dontSendNotification);

        panel->setStaticIpButton.triggerClick();
        // triggerClick() posts the click instead of making it at once, so the window appears only
        // after messages have been pumped.
        ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return errorWindow().isVisible(); }));

        EXPECT_EQ (errorWindow().messageLabel.getText(), "ERROR: \n \n" + message);
        EXPECT_FALSE (panel->staticIpAlertWindow->isVisible());
        // An empty list means little while a message could still be on its way, so the peer is
        // flushed before the check.
        ASSERT_TRUE (peer.flush (osc.sender));
        EXPECT_TRUE (peer.getMessages().empty());
    }
}

TEST_F (ConnectionPanelTest, SetAsStaticIpThatCannotBeSentClaimsNoChange)
{
    // A link taken as up, but no sender to send with.
    osc.isConnected.exchange (1);
    panel->setStaticIpButton.setEnabled (true);
    TestHelpers::clickAndWait (panel->setStaticIpButton);
    TestHelpers::clickAndWait (panel->staticIpConfirmWindow->okButton);

    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return shown.errorHandler.alertWindow->isVisible(); }));
    EXPECT_EQ (shown.errorHandler.alertWindow->messageLabel.getText(), "ERROR: \n \nOSC sender not connected.");
    // Gives a notice that was posted for later the chance to appear, so that the check for its
    // absence counts.
    TestHelpers::runPostedMessages();
    EXPECT_FALSE (panel->staticIpAlertWindow->isVisible());
    EXPECT_FALSE (errorWindow().isVisible());
}

TEST_F (ConnectionPanelTest, DeviceAddressEditsAreStoredOnlyWhenValid)
{
    struct Case
    {
        const char* typed;
        const char* stored;      // what the tree holds afterwards
        const char* errorSuffix; // nullptr: no error shown
    };

    // The rows depend on their order: the two rejected ones expect the value that the second row
    // stored, spaces included.
    const Case cases[] = {
        { "10.0.0.9/24", "10.0.0.9/24", nullptr },
        { " 10.0.0.8 ", " 10.0.0.8 ", nullptr }, // kept as typed; trimmed only when used
        { "10.0.0.1/40", " 10.0.0.8 ", "The value in the CIDR notation is invalid. \n" },
        { "1.2.3", " 10.0.0.8 ", "The IP-Address format is incorrect. \nPlease enter a valid IP-Address in the "
                                 "format xxx.xxx.xxx.xxx/xx \n(/xx is optional, default is /24). \n" },
        { "192.168.1.250", "192.168.1.250", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Hidden for each row, because a window left open by a rejected address would look like an
        // error for the next one.
        errorWindow().setVisible (false);
        panel->quorvelIpLabel.setText (c.typed, juce::sendNotification);

        const auto stored = guiComponents[GuiComponentPropertyIds::SET_STATIC_QUORVEL_IP];
        // Checked before toString(), which would also turn a value of another type into text.
        EXPECT_TRUE (stored.isString());
        EXPECT_EQ (stored.toString(), c.stored);
        // A rejected address stays in the field for the user to correct, although the tree keeps
        // the earlier one.
        EXPECT_EQ (panel->quorvelIpLabel.getText(), c.typed);
        EXPECT_EQ (errorWindow().isVisible(), c.errorSuffix != nullptr);

        if (c.errorSuffix != nullptr)
        {
            EXPECT_EQ (errorWindow().messageLabel.getText(), "ERROR: \n \n" + juce::String (c.errorSuffix));
        }
    }
}

TEST_F (ConnectionPanelTest, NewComputerAddressClicksConnectOnlyWhileTheLinkIsUpOrLost)
{
    ClickRecorder recorder (panel->connectButton);

    const std::pair<juce::String, int> cases[] = {
        { panel->statusDisconnectedText, 0 },
        { panel->statusConnectingText, 0 },
        { panel->statusConnectedText, 1 },
        { panel->statusUnreachableText, 1 },
        { "Someone else's text", 0 },
    };

    for (const auto& [status, expectedClicks] : cases)
    {
        SCOPED_TRACE (status);
        panel->statusLabel.setText (status, juce::dontSendNotification);
        recorder.clicks = 0;

        // The click is posted, never made inside the handler.
        panel->computerIpComboBox.setText ("10.9.8.7", juce::dontSendNotification);
        panel->comboBoxChanged (&panel->computerIpComboBox);
        EXPECT_EQ (recorder.clicks, 0);

        TestHelpers::runPostedMessages();
        EXPECT_EQ (recorder.clicks, expectedClicks);
    }

    // A typed address reaches the handler through the box's own notification too.
    panel->statusLabel.setText (panel->statusConnectedText, juce::dontSendNotification);
    recorder.clicks = 0;
    // The address differs from the one in the loop because a combo box reports no change when it
    // is given the text it already shows. The report itself is asynchronous, hence the pumping.
    panel->computerIpComboBox.setText ("10.9.8.6", juce::sendNotification);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&recorder] { return recorder.clicks == 1; }, 2000));
}

TEST_F (ConnectionPanelTest, HostAddressListSkipsLoopbackAndNumbersWithoutGaps)
{
    // The panel asks this function for the addresses, so a test can replace the machine's own
    // network with a fixed list.
    panel->getHostAddresses = [] { return addresses ({ "127.0.0.1", "192.168.1.20", "10.0.0.5" }); };
    panel->refreshComputerIpAddresses();

    EXPECT_EQ (itemsOf (panel->computerIpComboBox),
               (Items { { 1, "Refresh" }, { 2, "192.168.1.20" }, { 3, "10.0.0.5" } }));
    EXPECT_EQ (panel->computerIpComboBox.getSelectedId(), 0);
    EXPECT_EQ (panel->computerIpComboBox.getText(), "");

    panel->getHostAddresses = [] { return addresses ({ "127.0.0.1" }); };
    panel->refreshComputerIpAddresses();
    // The addresses from the first call must be gone, so a refresh replaces the list and does not
    // add to it.
    EXPECT_EQ (itemsOf (panel->computerIpComboBox), (Items { { 1, "Refresh" } }));
}

TEST_F (ConnectionPanelTest, RealHostAddressListSkipsLoopback)
{
    // The panel under test was filled from the system in its constructor.
    const auto items = itemsOf (panel->computerIpComboBox);
    ASSERT_FALSE (items.empty());
    EXPECT_EQ (items[0], (Items::value_type { 1, "Refresh" }));

    // Builds the expected list from the same system query, without IPv6. An address reported more
    // than once counts once.
    juce::StringArray expected;

    for (const auto& address : juce::IPAddress::getAllAddresses (false))
        if (address != juce::IPAddress::local())
            expected.addIfNotAlreadyThere (address.toString());

    // Must stop the test on a mismatch, since the loop uses one index for both lists. The extra
    // item is Refresh.
    ASSERT_EQ (items.size(), (size_t) expected.size() + 1);

    for (size_t i = 1; i < items.size(); ++i)
    {
        // Refresh takes index 0 and id 1, so the item at index 1 has id 2 and matches expected[0].
        EXPECT_EQ (items[i].first, (int) i + 1);
        EXPECT_EQ (items[i].second, expected[(int) i - 1]);
        EXPECT_NE (items[i].second, "127.0.0.1");
    }
}

TEST_F (ConnectionPanelTest, RefreshRebuildsTheListBeforeTheLinkIsClosed)
{
    int queries = 0;
    panel->getHostAddresses = [&queries]
    {
        // The first query finds one address and later ones find two, so the length of the list
        // tells which query filled it.
        return ++queries == 1 ? addresses ({ "10.0.0.5" }) : addresses ({ "10.0.0.5", "172.16.0.3" });
    };
    panel->refreshComputerIpAddresses();

    // Stands in for the main component, which closes the link on this click.
    ClickRecorder recorder (panel->connectButton);
    Items itemsAtClick;
    recorder.onClick = [&]
    {
        // Copied at the moment of the click. A look after the test had finished pumping could not
        // tell whether the list was rebuilt before the click or after it.
        itemsAtClick = itemsOf (panel->computerIpComboBox);
        panel->statusLabel.setText (panel->statusDisconnectedText, juce::dontSendNotification);
    };

    panel->statusLabel.setText (panel->statusConnectedText, juce::dontSendNotification);
    // Id 1 is the Refresh item, chosen here as a user would, with a notification.
    panel->computerIpComboBox.setSelectedId (1, juce::sendNotification);

    ASSERT_TRUE (TestHelpers::pumpUntil ([&recorder] { return recorder.clicks == 1; }, 2000));
    EXPECT_EQ (itemsAtClick, (Items { { 1, "Refresh" }, { 2, "10.0.0.5" }, { 3, "172.16.0.3" } }));

    // Keeps pumping after the first click so that a second one, or another rebuild, would show in
    // the counts. The two queries are the direct refresh above and the one made by choosing
    // Refresh.
    TestHelpers::pumpFor (200);
    EXPECT_EQ (recorder.clicks, 1);
    EXPECT_EQ (queries, 2);
    // Refresh is an action and no address, so its text must not stay in the field.
    EXPECT_EQ (panel->computerIpComboBox.getText(), "");
}

TEST_F (ConnectionPanelTest, ReconnectBoxSitsInFreeRoomStartsOffAndWorksByKeyboard)
{
    auto& box = panel->autoReconnectToggle;
    EXPECT_EQ (box.getButtonText(), "Reconnect automatically");
    EXPECT_FALSE (box.getToggleState());

    for (const int width : { 1040, 1400, 600, 90 })
    {
        SCOPED_TRACE (width);
        panel->setSize (width, 64);

        // Right of the connect button, above the status, touching nothing else.
        for (auto* child : panel->getChildren())
        {
            // At narrow widths some components shrink to nothing, and an empty rectangle covers no
            // room that could be shared.
            if (child == &box || child->getBounds().isEmpty() || box.getBounds().isEmpty())
                continue;

            EXPECT_FALSE (child->getBounds().intersects (box.getBounds())) << child->getBounds().toString();
        }

        EXPECT_TRUE (panel->getLocalBounds().contains (box.getBounds()));
    }

    panel->setSize (1040, 64);
    // The box fills the gap exactly: it starts 5 px after the connect button, which ends at 582,
    // and ends at 692, where the middle column does. Its bottom edge at 37 meets the top of the
    // status label.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (587, 5, 105, 32));

    // Reachable with the keyboard: it takes the focus in turn and the return key ticks it.
    const auto focusable = panel->createKeyboardFocusTraverser()->getAllComponents (panel.get());
    EXPECT_TRUE (std::find (focusable.begin(), focusable.end(), &box) != focusable.end());
    // The call goes through Component, where keyPressed() is public. It is virtual, so the
    // button's own handling still runs.
    EXPECT_TRUE (static_cast<juce::Component&> (box).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The key triggers a posted click, so the tick appears only once messages are pumped.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return box.getToggleState(); }));
}
