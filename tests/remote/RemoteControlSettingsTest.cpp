// The remote control as the program keeps it: opened at start from the saved
// settings, changed and saved through the window's call, and closed with a
// reason the user is shown when its address needs an allow list.

#include "app/MainComponentFixture.h"

#include <gtest/gtest.h>

TEST (RemoteControlSettings, TheSavedPortOpensItAtStartAChangeIsSavedAndAnOutsideAddressWithoutAllowListStaysClosed)
{
    MainComponentFixture fx;
    TestHelpers::ReservedUdpPort port;
    fx.settings().setValue (PersistKeys::remoteControlPort.toString(), port.get());
    port.release();

    auto& main = fx.create();
    EXPECT_TRUE (main.remoteControl.isListening());
    EXPECT_EQ (main.remoteControl.getPort(), port.get());
    EXPECT_EQ (main.remoteControl.getStateText(), "Remote control on 127.0.0.1:" + juce::String (port.get()));
    EXPECT_TRUE (main.remoteSetup.alert == nullptr);

    RemoteControl::Settings off;
    EXPECT_EQ (main.setRemoteControlSettings (off), RemoteControl::OpenResult::off);
    EXPECT_FALSE (main.remoteControl.isListening());
    EXPECT_EQ (fx.settings().getIntValue (PersistKeys::remoteControlPort.toString(), -1), 0);

    RemoteControl::Settings outside;
    outside.port = port.get();
    outside.address = "0.0.0.0";
    EXPECT_EQ (main.setRemoteControlSettings (outside), RemoteControl::OpenResult::needsAllowList);
    EXPECT_FALSE (main.remoteControl.isListening());
    ASSERT_TRUE (main.remoteSetup.alert != nullptr);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return main.remoteSetup.alert->isVisible(); }));
    EXPECT_EQ (fx.settings().getValue (PersistKeys::remoteControlAddress.toString()), "0.0.0.0");
    main.remoteSetup.alert->setVisible (false);
}
