// A new static address is the one change that can lock the user out of the
// device: "Set As Static IP" asks first, and only "Set" sends.

#include "../app/SimulatedDeviceFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    const juce::String question ("Set the quorvel at 127.0.0.1 to the static address 10.0.0.9/16? It will then answer only at 10.0.0.9.");
    const juce::String notice ("You changed the static IP-Address of the quorvel to 10.0.0.9/16.\nConnect using either the new static IP or a DHCP-assigned IP. \n"
                               "Make sure you are using the correct subnet (The default subnet mask is /24).");

    // Linked to the peer, on the desktop and uncovered, a new address typed into the field.
    void prepare (MainComponentFixture& f)
    {
        // Written before create(), so the setting is already there when the main component is
        // built.
        f.settings().setValue (PersistKeys::dontShowNetworkSecurityDisclaimerAgain.toString(), true);
        auto& main = f.create();
        f.linkSenderToPeer();
        main.addToDesktop (0);
        main.setVisible (true);
        // The label and the button are put into their connected state by hand, so the tests built
        // on this need no real connection before they press the button.
        main.connectionRequiredLabel.setVisible (false);
        main.connectionPanel.setStaticIpButton.setEnabled (true);
        main.connectionPanel.quorvelIpLabel.setText ("10.0.0.9/16", juce::sendNotification);
        // The result is dropped on purpose: later checks compare sent() with exact lists, and
        // anything the setup sent must not turn up in them.
        f.sent();
    }
} // namespace

// Each case asks the question anew, answers it in one way, and then looks at both ends: what the
// peer received and whether the follow-up notice is open.
TEST (StaticAddressConfirm, OnlySetSendsAndEveryOtherWayOutSendsNothing)
{
    struct Case
    {
        const char* what;
        // Acts on the open question as the user would, by a key, a button or the close request.
        std::function<void (CustomAlertWindow&)> answer;
        bool sends;
    };

    const Case cases[] = {
        { "Escape", [] (CustomAlertWindow& w) { w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "Enter: the default button is Cancel", [] (CustomAlertWindow& w) { w.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, false },
        { "Cancel", [] (CustomAlertWindow& w) { TestHelpers::clickAndWait (w.cancelButton); }, false },
        { "the window's close request", [] (CustomAlertWindow& w) { w.userTriedToCloseWindow(); }, false },
        { "Set", [] (CustomAlertWindow& w) { TestHelpers::clickAndWait (w.okButton); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh fixture for each case, so neither an open window nor a recorded message carries
        // over from the case before.
        MainComponentFixture f;
        prepare (f);
        auto& panel = f.main->connectionPanel;
        // The window object exists before the question is asked, so the reference can be taken
        // early; asking merely makes it visible.
        auto& confirm = *panel.staticIpConfirmWindow;

        TestHelpers::clickAndWait (panel.setStaticIpButton);

        // Asked before anything leaves.
        ASSERT_TRUE (confirm.isVisible());
        EXPECT_EQ (confirm.windowType, OK_CANCEL);
        EXPECT_EQ (confirm.messageLabel.getText(), question);
        EXPECT_EQ (confirm.okButton.getButtonText(), "Set");
        EXPECT_EQ (confirm.cancelButton.getButtonText(), "Cancel");
        // Compared by address, so it has to be this very button and not just one with the same
        // text. It is what makes Enter a refusal in the cases above.
        EXPECT_EQ (&confirm.getDefaultButton(), &confirm.cancelButton);
        EXPECT_EQ (f.sent(), juce::StringArray());

        c.answer (confirm);
        // The key presses and the close request are direct calls without the wait that
        // clickAndWait brings, so whatever they post is run here before the window is examined.
        TestHelpers::runPostedMessages();
        EXPECT_FALSE (confirm.isVisible());

        if (c.sends)
        {
            // The message has to travel to the peer first; reading sent() at once could find the
            // list still empty.
            ASSERT_TRUE (f.peer.waitForMessages (1));
            EXPECT_EQ (f.sent(), juce::StringArray ("/quorvel/SetStaticQuorvelIp s 10.0.0.9/16"));
            EXPECT_TRUE (panel.staticIpAlertWindow->isVisible());
            EXPECT_EQ (panel.staticIpAlertWindow->messageLabel.getText(), notice);
        }
        else
        {
            EXPECT_EQ (f.sent(), juce::StringArray());
            EXPECT_FALSE (panel.staticIpAlertWindow->isVisible());
        }
    }
}

// Walks the whole path by keys alone. A step waits until the focus has arrived before the next key
// is sent, since a key goes to whichever component has the focus at that moment.
TEST (StaticAddressConfirm, TabThenSpaceOpensTheQuestionAndSendsNothing)
{
    MainComponentFixture f;
    prepare (f);
    auto& main = *f.main;
    auto& panel = main.connectionPanel;
    auto* peer = main.getPeer();
    ASSERT_NE (peer, nullptr);

    // Tab from the address field reaches the button; Space presses it.
    main.toFront (true);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return peer->isFocused(); }));
    panel.quorvelIpLabel.grabKeyboardFocus();
    // Passing true also accepts focus in a child of the label, such as its text editor; the
    // buttons below are asked with false and must hold the focus themselves.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return panel.quorvelIpLabel.hasKeyboardFocus (true); }));

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return panel.setStaticIpButton.hasKeyboardFocus (false); }));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
    TestHelpers::runPostedMessages();

    ASSERT_TRUE (panel.staticIpConfirmWindow->isVisible());

    // The keyboard is with the question, on Cancel: a second Space (a key held down) cancels.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return panel.staticIpConfirmWindow->cancelButton.hasKeyboardFocus (false); }));
    // The key can still go through the main window's peer, because JUCE passes it on to the
    // focused component, which is now Cancel.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
    TestHelpers::runPostedMessages();

    EXPECT_FALSE (panel.staticIpConfirmWindow->isVisible());
    EXPECT_EQ (f.sent(), juce::StringArray());
    EXPECT_FALSE (panel.staticIpAlertWindow->isVisible());
}

// The link is up when the question opens and gone when it is answered, so Set has to look at the
// connection again and not rely on the state at the first click.
TEST (StaticAddressConfirm, ALinkLostWhileAskingSendsNothing)
{
    MainComponentFixture f;
    prepare (f);
    auto& panel = f.main->connectionPanel;

    TestHelpers::clickAndWait (panel.setStaticIpButton);
    // Clears just the flag and leaves the question open, so the next click still lands on its Set
    // button.
    f.main->oscInterface().isConnected.exchange (0);
    TestHelpers::clickAndWait (panel.staticIpConfirmWindow->okButton);

    EXPECT_EQ (f.sent(), juce::StringArray());
    EXPECT_FALSE (panel.staticIpAlertWindow->isVisible());
    EXPECT_EQ (panel.errorHandler.alertWindow->messageLabel.getText(), panel.errorHandler.getErrorText (DEVICE_UNREACHABLE));
}

// Uses a simulated device instead of the bare peer, because the colour depends on really
// connecting and disconnecting.
TEST (StaticAddressConfirm, TheFieldReadsAsEditedWhileItDiffersFromTheConnectedAddress)
{
    SimulatedDeviceFixture f;
    ASSERT_TRUE (f.sim.isReady()) << f.sim.process.getOutput();
    auto& field = f.main->connectionPanel.quorvelIpLabel;
    const auto pink = f.main->colours.pink;
    // Looks the colour up anew at each call, so each check sees the effect of the text set just
    // before it.
    auto colour = [&] { return field.findColour (juce::Label::textColourId); };

    // Not connected: the field is just the address to connect to.
    field.setText ("10.0.0.9", juce::sendNotification);
    EXPECT_NE (colour(), pink);
    field.setText ("127.0.0.1", juce::sendNotification);

    // The same click connects here and disconnects further down, depending on the link's current
    // state.
    f.clickConnect();
    ASSERT_TRUE (f.waitForStatus (LinkStatusTexts::connected));
    EXPECT_NE (colour(), pink);
    EXPECT_EQ (field.getTooltip(), "The IP-Address of the quorvel");

    // Edited while connected: it no longer reads as the connected address.
    field.setText ("10.0.0.9/24", juce::sendNotification);
    EXPECT_EQ (colour(), pink);
    EXPECT_TRUE (field.getTooltip().contains ("connected at 127.0.0.1"));

    // The connected address again, in another spelling: plain again.
    field.setText ("127.000.0.1", juce::sendNotification);
    EXPECT_NE (colour(), pink);

    // After a disconnect there is nothing to differ from.
    field.setText ("10.0.0.9", juce::sendNotification);
    // The field differs from the connected address at this point, so the plain colour afterwards
    // comes from the disconnect and not from the text.
    f.clickConnect();
    ASSERT_TRUE (f.waitForStatus (LinkStatusTexts::disconnected));
    EXPECT_NE (colour(), pink);
}
