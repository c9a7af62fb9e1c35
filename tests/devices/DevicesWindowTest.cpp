// The Devices window: the list's names, addresses and limits, what is kept in
// the settings, keyboard use, and presets applied to several devices at once.

#include "app/MainComponentFixture.h"
#include "access/ReadingOrderTraverser.h"
#include "state/DeviceSimulatorProcess.h"

#include <gtest/gtest.h>

namespace
{
    // Gives the message without its common prefix, or an empty string while the window is hidden.
    // A test can thus check for "no error" and for a particular error with the same comparison.
    juce::String shownErrorOf (const ErrorHandler& handler)
    {
        auto& window = *handler.alertWindow;
        return window.isVisible() ? window.messageLabel.getText().fromFirstOccurrenceOf (ErrorHandler::errorPrefix, false, false)
                                  : juce::String();
    }

    // Rows of the table, counted from 0.
    juce::SparseSet<int> rowSet (std::initializer_list<int> rows)
    {
        juce::SparseSet<int> set;

        // JUCE ranges leave out their end, so a single row r is { r, r + 1 }: row 1 becomes the
        // range from 1 up to but not including 2.
        for (auto r : rows)
            set.addRange ({ r, r + 1 });

        return set;
    }

    // The expected text for a code, cut at the same prefix as in shownErrorOf, so the two can be
    // compared directly. A handler of its own keeps the lookup away from the window under test.
    juce::String messageOf (ErrorCode code)
    {
        ErrorHandler handler;
        return handler.getErrorText (code).fromFirstOccurrenceOf (ErrorHandler::errorPrefix, false, false);
    }

    // The list on its own, with the window's content beside it.
    struct ListFixture
    {
        // The first device gets a known address, from which the addresses of added rows follow:
        // the next one is 127.0.0.3.
        ListFixture() { fleet.setAddress (0, "127.0.0.2"); }

        // A test may end with an error still showing; the window is hidden before the fixture's
        // members are destroyed.
        ~ListFixture() { content.errorHandler.alertWindow->setVisible (false); }

        // Reading also dismisses the error, so the next call reports only what happened since. The
        // text must be fetched before hiding, as a hidden window reads as no error.
        juce::String error()
        {
            const auto text = shownErrorOf (content.errorHandler);
            content.errorHandler.alertWindow->setVisible (false);
            return text;
        }

        // A copy in row order, which tests keep to compare the rows before and after a change.
        juce::StringArray names() const
        {
            juce::StringArray all;

            for (int i = 0; i < fleet.size(); ++i)
                all.add (fleet.getLink (i).getName());

            return all;
        }

        // The content is built from the fleet and the presets, so both must stay declared before
        // it: members are constructed in this order and destroyed in reverse.
        DeviceFleet fleet;
        PresetManager presets;
        DevicesComponent content { fleet, presets };
    };
} // namespace

// Types each text into the row's editor and presses Return, then checks the device, the error and
// the field together. A refusal must leave no trace in the device.
TEST (DevicesWindow, NamesAndAddressesAreCheckedWhereTheyAreTyped)
{
    ListFixture f;
    f.content.addDevice();
    ASSERT_EQ (f.fleet.size(), 2);
    EXPECT_EQ (f.fleet.getLink (1).getAddress(), "127.0.0.3") << "the next free address is offered";
    EXPECT_EQ (f.names(), juce::StringArray ({ "quorvel-1", "quorvel-2" }));

    struct Case
    {
        const char* field;
        juce::String typed;
        ErrorCode refusal; // SUCCESS: taken
    };

    // The cases run in order on the same row, and an accepted value stays. After "Chair_3" is
    // taken, the refused names that follow must each leave "Chair_3" in place.
    const Case cases[] = {
        { "name", "desk-2", SUCCESS },
        { "name", "Chair_3", SUCCESS },
        { "name", "QUORVEL-1", DEVICE_NAME_TAKEN }, // names differ in more than letter case
        { "name", "two words", DEVICE_NAME_INVALID },
        { "name", "left/right", DEVICE_NAME_INVALID },
        { "name", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), DEVICE_NAME_INVALID },
        { "name", "", DEVICE_NAME_INVALID },
        { "address", "127.0.0.9", SUCCESS },
        { "address", "127.0.0.2", DEVICE_ADDRESS_TAKEN },
        { "address", "127.000.000.002", DEVICE_ADDRESS_TAKEN }, // the same address, written otherwise
        { "address", "127.0.0", INVALID_IP_FORMAT_WITH_CIDR },
        { "address", "127.0.0.10/40", INVALID_CIDR_VALUE },
    };

    f.content.selectRows (rowSet ({ 1 }));

    for (const auto& c : cases)
    {
        const auto isName = juce::String (c.field) == "name";
        auto& editor = isName ? f.content.nameEditor : f.content.addressEditor;
        auto& link = f.fleet.getLink (1);
        // Read before typing, as it is what both the device and the field must show again after a
        // refusal.
        const auto before = isName ? link.getName() : link.getAddress();

        // The text is set without a notification and Return is called by hand, so the value is
        // committed once, at a known point.
        editor.setText (c.typed, false);
        editor.onReturnKey();

        const auto after = isName ? link.getName() : link.getAddress();
        SCOPED_TRACE (juce::String (c.field) + " \"" + c.typed + "\"");

        if (c.refusal == SUCCESS)
        {
            EXPECT_EQ (after, c.typed);
            EXPECT_EQ (f.error(), "");
        }
        else
        {
            EXPECT_EQ (after, before);
            EXPECT_EQ (f.error(), messageOf (c.refusal));
            EXPECT_EQ (editor.getText(), before) << "the field shows the device's own again";
        }
    }

    // Longer than a name may be.
    EXPECT_EQ (f.fleet.rename (1, juce::String::repeatedString ("a", DeviceFleet::maxNameLength + 1)), DEVICE_NAME_INVALID);
    // The limit itself is still allowed: maxNameLength letters pass, one more does not. Here the
    // fleet is asked directly, without the editor.
    EXPECT_EQ (f.fleet.rename (1, juce::String::repeatedString ("a", DeviceFleet::maxNameLength)), SUCCESS);
}

// Fills the list to its limit, checks the refusals there, then renames and removes rows and
// finally tries to remove them all.
TEST (DevicesWindow, AtMostSixtyFourDevicesAndAtLeastOneWithRowsThatKeepTheirPlaces)
{
    ListFixture f;

    while (f.fleet.size() < DeviceFleet::maxDevices)
    {
        f.content.addDevice();
        // The assertion also ends the loop: if an add were refused the size would stop growing,
        // and the loop would never finish.
        ASSERT_EQ (f.error(), "") << "row " << f.fleet.size();
    }

    // Every address differs, every name is new.
    for (int i = 0; i < f.fleet.size(); ++i)
    {
        // The second argument leaves the row itself out of the search; without it each row would
        // find its own address. -1 means that no other row has it.
        EXPECT_EQ (f.fleet.indexOfAddress (f.fleet.getLink (i).getAddress(), i), -1);
        EXPECT_EQ (f.fleet.indexOfName (f.fleet.getLink (i).getName(), i), -1);
    }

    // The 65th is refused, with its reason, and the button says so beforehand.
    EXPECT_FALSE (f.content.addButton.isEnabled());
    // Called directly although the button is disabled, so the limit is shown to hold in the method
    // as well as in the button.
    f.content.addDevice();
    EXPECT_EQ (f.fleet.size(), DeviceFleet::maxDevices);
    EXPECT_EQ (f.error(), messageOf (DEVICE_LIST_FULL));

    // A duplicate address is refused from the list as well.
    EXPECT_EQ (f.fleet.add ("extra", "127.0.0.2"), DEVICE_LIST_FULL);
    // With 64 rows the last index is 63. Removing it makes room, so the same call that met the
    // full list before now gets as far as the duplicate check.
    ASSERT_EQ (f.fleet.remove (63), SUCCESS);
    EXPECT_EQ (f.fleet.add ("extra", "127.0.0.2"), DEVICE_ADDRESS_TAKEN);

    // Renaming moves no row; removing rows 3 and 5 moves only the rows after them.
    const auto names = f.names();
    f.content.selectRows (rowSet ({ 9 }));
    // Row index 9 is renamed, and row 10 is checked against the names saved just before, to show
    // that its neighbour did not move.
    f.content.nameEditor.setText ("renamed", false);
    f.content.nameEditor.onReturnKey();
    EXPECT_EQ (f.names()[9], "renamed");
    EXPECT_EQ (f.fleet.getLink (10).getName(), names[10]);

    // Indices 2 and 4 are the rows numbered 3 and 5 on screen. Both go in one call, so removing
    // the first must not shift which row is meant by the second.
    juce::SparseSet<int> rows;
    rows.addRange ({ 2, 3 });
    rows.addRange ({ 4, 5 });
    f.content.selectRows (rows);
    f.content.removeSelected();
    EXPECT_EQ (f.names()[0], names[0]);
    EXPECT_EQ (f.names()[1], names[1]);
    // Of the old indices 0 1 2 3 4 5, what remains is 0 1 3 5: the new row 2 was row 3, and the
    // new row 3 was row 5.
    EXPECT_EQ (f.names()[2], names[3]);
    EXPECT_EQ (f.names()[3], names[5]);
    // The number is the row's present position and not kept with the device: index 3 shows "4"
    // although this device was the sixth before.
    EXPECT_EQ (f.content.getCellText (3, DevicesTableModel::numberColumn), "4");

    // The last device stays.
    juce::SparseSet<int> all;
    all.addRange ({ 0, f.fleet.size() });
    f.content.selectRows (all);
    // All rows are selected, yet one device is left and the reason is shown, so the selection
    // alone cannot empty the list.
    f.content.removeSelected();
    EXPECT_EQ (f.fleet.size(), 1);
    EXPECT_EQ (f.error(), messageOf (DEVICE_LIST_NEEDS_ONE));
}

// Builds the main component three times on the same settings: from the old form with one address,
// then to extend the list, then to read the list back.
TEST (DevicesWindow, AnOldSettingsFileOpensAsOneDeviceAndTheListComesBackInOrder)
{
    MainComponentFixture f;

    // A settings file from before the list: one address, nothing else.
    f.settings().setValue (PersistKeys::quorvelIp.toString(), "10.0.0.7");
    auto& first = f.create();
    EXPECT_EQ (first.fleet.size(), 1);
    EXPECT_EQ (first.fleet.getLink (0).getAddress(), "10.0.0.7");
    EXPECT_EQ (first.getWindowTitle(), "quorvelControl");
    // Destroying the main component ends the first run; what the settings hold afterwards is what
    // the next run starts from.
    f.main.reset();

    // A one-device user sees no change in the file either.
    EXPECT_EQ (f.settings().getValue (PersistKeys::quorvelIp.toString()), "10.0.0.7");
    EXPECT_FALSE (f.settings().containsKey (PersistKeys::devices.toString()));

    // Two more through the window, and names of the user's own.
    {
        // The references stay inside this block because reset() destroys the objects they refer
        // to.
        auto& main = f.create();
        auto& list = main.devicesWindow.content();
        list.addDevice();
        list.addDevice();
        list.selectRows (rowSet ({ 0 }));
        list.nameEditor.setText ("lectern", false);
        list.nameEditor.onReturnKey();
        list.selectRows (rowSet ({ 2 }));
        list.addressEditor.setText ("10.0.0.42", false);
        list.addressEditor.onReturnKey();
        // With one device the title was the bare program name; with several it also names the
        // device shown, here the first.
        EXPECT_EQ (main.getWindowTitle(), juce::String (juce::CharPointer_UTF8 ("quorvelControl \xe2\x80\x94 lectern")));
        f.main.reset();
    }

    EXPECT_EQ (f.settings().getValue (PersistKeys::quorvelIp.toString()), "10.0.0.7") << "the first device";

    auto& again = f.create();
    ASSERT_EQ (again.fleet.size(), 3);
    // One row kept its default name and offered address, one had its name typed and one its
    // address, so typed and generated values are both shown to come back.
    const juce::StringArray expected { "lectern 10.0.0.7", "quorvel-2 10.0.0.8", "quorvel-3 10.0.0.42" };

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (again.fleet.getLink (i).getName() + " " + again.fleet.getLink (i).getAddress(), expected[i]);

    EXPECT_EQ (again.getShownDeviceIndex(), 0);
    EXPECT_EQ (again.connectionPanel.quorvelIpLabel.getText(), "10.0.0.7");
}

// Opens the window by its shortcut, collects what Tab can reach, and then uses the table and a
// button by keys alone.
TEST (DevicesWindow, EveryControlIsReachedByKeyboardAndHasATitle)
{
    MainComponentFixture f;
    auto& main = f.create();
    // A component has a peer, and so can be given key presses, only once it is on the desktop.
    main.addToDesktop (0);
    main.setVisible (true);
    auto& control = main.devicesWindow;
    auto& list = control.content();
    list.addDevice();
    list.offerAddress (main.fleet.getLink (1), "10.0.0.99/24"); // so that "Take new address" is enabled
    // With nothing selected beforehand, the selection found after opening must have been made by
    // the opening itself.
    list.table.deselectAllRows();

    // The header's button and Ctrl+D open the window.
    EXPECT_EQ (main.devicesButton.getTitle(), "Devices");
    EXPECT_TRUE (main.devicesButton.getBounds().getBottom() <= main.header.getBottom());
    // The preset box's bounds are relative to the header, the button's to the main component.
    // Adding the header's position brings both into the same coordinates before they are compared.
    EXPECT_FALSE (main.devicesButton.getBounds().intersects (main.header.presetBox.getBounds() + main.header.getPosition()));
    ASSERT_TRUE (main.getPeer() != nullptr);
    EXPECT_TRUE (main.getPeer()->handleKeyPress (DevicesWindowControl::shortcut()));
    // The focus may arrive later than the window, so both are waited for together.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return control.isWindowOpen() && list.table.hasKeyboardFocus (true); }));
    EXPECT_EQ (list.table.getSelectedRow(), main.getShownDeviceIndex()) << "the keyboard starts on the shown row";

    // Tab walks every control of the window; each has a title for a screen reader.
    list.selectRows (rowSet ({ 1 }));
    auto traverser = list.createKeyboardFocusTraverser();
    // A set, because several parts of the table are all counted as the table below and should give
    // one entry.
    std::set<juce::Component*> reached;

    for (auto* c : traverser->getAllComponents (&list))
    {
        if (list.table.isParentOf (c))
            c = &list.table; // a row stands for its table

        reached.insert (c);
        auto* handler = c->getAccessibilityHandler();
        // Checked with ASSERT because the next line dereferences the handler.
        ASSERT_NE (handler, nullptr);
        EXPECT_TRUE (handler->getTitle().isNotEmpty()) << c->getComponentID() << " " << typeid (*c).name();
    }

    const std::vector<std::pair<juce::Component*, juce::String>> expected {
        { &list.table, "Devices" },
        { &list.nameEditor, "Device name" },
        { &list.addressEditor, "Device IP-Address" },
        { &list.takeAddressButton, "Take new address" },
        { &list.addButton, "Add" },
        { &list.removeButton, "Remove" },
        { &list.connectButton, "Connect" },
        { &list.connectAllButton, "Connect all" },
        { &list.applyPresetButton, "Apply preset..." },
    };

    for (const auto& [component, title] : expected)
    {
        // Collecting titles alone would miss a control that Tab skips; this list says which ones
        // must have been reached, and under which title.
        EXPECT_TRUE (reached.count (component) == 1) << title;
        EXPECT_EQ (component->getTitle(), title);
    }

    // Enter on a row shows that device; Space on a focused button presses it.
    list.table.grabKeyboardFocus();
    ASSERT_TRUE (control.window.getPeer() != nullptr);
    EXPECT_TRUE (control.window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (main.getShownDeviceIndex(), 1);
    EXPECT_EQ (main.connectionPanel.quorvelIpLabel.getText(), main.fleet.getLink (1).getAddress());

    list.takeAddressButton.grabKeyboardFocus();
    EXPECT_TRUE (control.window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return main.fleet.getLink (1).getAddress() == "10.0.0.99"; }));
    EXPECT_EQ (main.connectionPanel.quorvelIpLabel.getText(), "10.0.0.99") << "the shown device's field follows";
    EXPECT_EQ (list.getNote (1), "");

    control.window.setVisible (false);
}

// Follows a new static address from the panel to the device's row: it is sent, then offered in the
// row, and becomes the row's address only when the user takes it.
TEST (DevicesWindow, SetAsStaticIpOffersTheNewAddressInTheDevicesRow)
{
    MainComponentFixture f;
    auto& main = f.create();
    // Without a port of its own the peer could not receive what the linked sender sends.
    ASSERT_TRUE (f.peer.getPort() > 0);
    f.linkSenderToPeer();
    // The row first gets the address of the peer, so that the one typed next is a change from it.
    main.connectionPanel.quorvelIpLabel.setText ("127.0.0.1", juce::sendNotification);
    TestHelpers::runPostedMessages();

    main.connectionPanel.quorvelIpLabel.setText ("10.20.30.40/16", juce::sendNotification);
    // The handlers are called directly here instead of clicking, so both windows are hidden by
    // hand further down.
    main.connectionPanel.buttonClicked (&main.connectionPanel.setStaticIpButton);
    ASSERT_TRUE (main.connectionPanel.staticIpConfirmWindow->isVisible()) << "asked first";
    main.connectionPanel.buttonClicked (&main.connectionPanel.staticIpConfirmWindow->okButton);
    main.connectionPanel.staticIpConfirmWindow->setVisible (false);
    main.connectionPanel.staticIpAlertWindow->setVisible (false);

    auto& list = main.devicesWindow.content();
    EXPECT_EQ (list.getOfferedAddress (0), "10.20.30.40");
    EXPECT_TRUE (list.getNote (0).contains ("10.20.30.40"));

    list.selectRows (rowSet ({ 0 }));
    EXPECT_TRUE (list.takeAddressButton.isEnabled());
    // triggerClick posts the click instead of performing it at once, hence the wait for the new
    // address.
    list.takeAddressButton.triggerClick();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return main.fleet.getLink (0).getAddress() == "10.20.30.40"; }));
    // The row is still selected; the button is disabled because the offer was used up.
    EXPECT_FALSE (list.takeAddressButton.isEnabled());
}

//==============================================================================
namespace
{
    // The real main component and a room of simulated devices on 127.0.0.2 and up.
    struct RoomFixture : MainComponentFixture
    {
        // The order matters: the simulator is started with the computer port, the main component
        // is created with the addresses it reports, and the panel gets the ports before any test
        // connects.
        explicit RoomFixture (int devices, const juce::StringArray& simArguments = {})
            : computerPort (reservedComputerPort.get())
        {
            DeviceSimulatorProcess::Room room (devices);
            room.extraArguments = { "--meter-rate", "0" };
            room.extraArguments.addArray (simArguments);
            // Started before the main component, since the run's addresses are read from it.
            sim = std::make_unique<DeviceSimulatorProcess> (computerPort, room);

            auto addresses = sim->getDeviceAddresses();
            MainComponent::RunAddresses run;
            run.quorvelIp = addresses[0];
            // The first address goes in as the main one, the rest as further devices. Removing it
            // from the list keeps the first device from being entered twice.
            addresses.remove (0);
            run.moreDevices = addresses;
            create (run);

            auto& panel = main->connectionPanel;
            // Set without notifications, so filling in the fields does not count as the user
            // editing them.
            panel.quorvelPortLabel.setText (juce::String (sim->getDevicePort()), juce::dontSendNotification);
            panel.computerPortLabel.setText (juce::String (computerPort), juce::dontSendNotification);
            panel.computerIpComboBox.setText ("127.0.0.1", juce::dontSendNotification);
            TestHelpers::runPostedMessages();
            // The port is held until setup is finished, so no other program can take it meanwhile,
            // and then let go so that the application can bind it.
            reservedComputerPort.release();
        }

        DevicesComponent& list() { return main->devicesWindow.content(); }
        // Devices are numbered from 1 as in the simulator, links from 0: link (2) is the fleet's
        // index 1.
        DeviceLink& link (int device) { return main->fleet.getLink (device - 1); }

        // Asks the simulator itself and not the application's copy of the state. The answer
        // repeats the request, so the value is what follows "get", the name and a space.
        juce::String valueOn (int device, const juce::String& name)
        {
            return sim->commandTo (device, "get " + name).fromFirstOccurrenceOf ("get " + name + " ", false, false).trim();
        }

        // computerPort is initialised from the reserved port, so the reservation must stay
        // declared before it.
        TestHelpers::ReservedUdpPort reservedComputerPort;
        const int computerPort;
        std::unique_ptr<DeviceSimulatorProcess> sim;
    };

    // Takes device numbers from 1, unlike rowSet above, which takes row indices from 0: rowsOf ({
    // 2, 4 }) selects rows 1 and 3.
    juce::SparseSet<int> rowsOf (std::initializer_list<int> devices)
    {
        juce::SparseSet<int> rows;

        for (auto d : devices)
            rows.addRange ({ d - 1, d });

        return rows;
    }
} // namespace

// One call applies the preset to three selected devices that must end differently: device 2 takes
// it, 4 refuses for its level and 6 for its missing connection. The unselected ones serve as a
// comparison.
TEST (DevicesWindow, APresetReachesExactlyTheSelectedDevicesAndEachRowTellsWhy)
{
    RoomFixture f (6);
    ASSERT_TRUE (f.sim->isReady()) << f.sim->process.getOutput();
    ASSERT_EQ (f.main->fleet.size(), 6);

    // Device 4 is at line level; device 6 stays disconnected.
    ASSERT_TRUE (f.sim->commandTo (4, "set LineLevelModeActive 1").startsWith ("ok"));
    auto& list = f.list();
    list.selectRows (rowsOf ({ 1, 2, 3, 4, 5 }));
    list.connectSelected();

    // Being connected is not enough: the preset is checked against the level mode, so that must
    // have been learnt from each device too.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&]
    {
        for (int d = 1; d <= 5; ++d)
            if (f.link (d).getStatus() != DeviceLink::Status::connected || ! f.link (d).getLearntLineLevelMode().has_value())
                return false;

        return true;
    }, 20000));
    EXPECT_EQ (list.getCellText (0, DevicesTableModel::statusColumn), "Status: Connected");
    EXPECT_EQ (list.getCellText (5, DevicesTableModel::statusColumn), "Status: Disconnected");
    EXPECT_EQ (list.getCellText (3, DevicesTableModel::levelColumn), "Line");
    EXPECT_EQ (list.getCellText (1, DevicesTableModel::levelColumn), "Mic");
    EXPECT_TRUE (list.getCellText (1, DevicesTableModel::roundTripColumn).endsWith (" ms"));

    // Taken from all six, device 6 included: the simulator answers for it although the application
    // has no connection to it.
    const auto before = [&]
    {
        std::map<int, juce::String> values;

        for (int d = 1; d <= 6; ++d)
            values[d] = f.valueOn (d, "DenoiserStrength") + " " + f.valueOn (d, "LowCutFrequencyInHz");

        return values;
    }();

    // "Podcast": denoiser 0.15, low cut 100 Hz, at mic level.
    const auto podcast = f.main->presetManager.getPresetNames().indexOf ("Podcast");
    // indexOf gives -1 for a name that is not there, which must not be passed on as a preset.
    ASSERT_GE (podcast, 0);
    list.selectRows (rowsOf ({ 2, 4, 6 }));
    list.applyPresetToSelected (podcast);

    // The values are the user's on device 2: a report it made before they reached it is held back.
    auto& states = f.link (2).oscInterface.quorvelStates;
    // A report of 0.5, unlike the preset's 0.15, is fed straight into the receiving method. If it
    // were accepted, the state would jump back to 0.5.
    juce::OSCMessage stale { juce::OSCAddressPattern ("/quorvel/DenoiserStrength") };
    stale.addArgument (juce::OSCArgument (0.5f));
    f.link (2).oscInterface.oscMessageReceived (stale);
    // Compared with a small tolerance, since 0.15 has no exact floating-point form.
    EXPECT_NEAR ((double) states[QuorvelStatePropertyIds::DENOISER_STRENGTH], 0.15, 1e-6);


    EXPECT_EQ (list.getNote (1), "Applied: Podcast");
    // A row has space for one line, so the note holds the message up to its first line break.
    EXPECT_EQ (list.getNote (3), "Refused: " + messageOf (PRESET_LEVEL_MODE_MISMATCH).upToFirstOccurrenceOf ("\n", false, false).trim());
    EXPECT_EQ (list.getNote (5), "Refused: Connection to quorvel required.");
    EXPECT_EQ (list.getNote (0), "");
    EXPECT_FALSE (f.main->errorHandler.alertWindow->isVisible()) << "no error window over the shown device";

    // Waits for the device's own values, which change only after the messages have arrived. Just
    // the beginning is compared, so further decimals in the answer do no harm.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return f.valueOn (2, "DenoiserStrength").startsWith ("0.15")
                                                      && f.valueOn (2, "LowCutFrequencyInHz").startsWith ("100"); }, 10000));

    // The others kept their values through a few heartbeats.
    TestHelpers::pumpFor (2 * DeviceLink::heartbeatPeriodMs);

    // Devices 4 and 6 were selected as well; their refusal must mean that neither of the two
    // values was sent.
    for (int d : { 1, 3, 4, 5, 6 })
        EXPECT_EQ (f.valueOn (d, "DenoiserStrength") + " " + f.valueOn (d, "LowCutFrequencyInHz"), before.at (d)) << "device " << d;
}
