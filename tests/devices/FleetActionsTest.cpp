// What the Devices window does to the list and what its rows note, without a
// window: the address offered for a new row, and notes that stay with their
// device while rows move.

#include "devices/DeviceNotes.h"
#include "devices/FleetActions.h"

#include <gtest/gtest.h>

namespace
{
    // Given to the notes in place of the real messages, so an expected note can be built from the
    // code's number alone and does not depend on any wording.
    juce::String errorText (ErrorCode code) { return "code " + juce::String ((int) code); }

    struct Fixture
    {
        explicit Fixture (const juce::StringArray& addresses)
        {
            // The fleet already starts with one device, so the first address replaces that one's
            // and the others are added. Two addresses thus give two rows, not three.
            fleet.setAddress (0, addresses[0]);

            for (int i = 1; i < addresses.size(); ++i)
                EXPECT_EQ (fleet.add ({}, addresses[i]), SUCCESS) << addresses[i];
        }

        juce::Array<int> rows (std::initializer_list<int> list) { return juce::Array<int> (list); }

        // Notes are built from the fleet, and actions from all three members above it, so this
        // order of declaration must stay.
        DeviceFleet fleet;
        DeviceNotes notes { fleet, errorText };
        MainWindowActions mainWindow;
        FleetActions actions { fleet, notes, mainWindow };
    };
} // namespace

TEST (FleetActions, ANewRowIsOfferedTheNextFreeAddressAfterTheLastRowsInItsSlash24)
{
    struct Case
    {
        const char* what;
        juce::StringArray addresses; // the rows, the last one counts
        juce::String proposed;
    };

    const Case cases[] = {
        { "the next one", { "127.0.0.2" }, "127.0.0.3" },
        { "a prefix length is no part of the address", { "10.0.0.7/24" }, "10.0.0.8" },
        { "written with leading zeros", { "10.0.0.007" }, "10.0.0.8" },
        { "after .254 comes .1", { "10.0.0.254" }, "10.0.0.1" },
        { "taken ones are passed over", { "10.0.0.5", "10.0.0.6", "10.0.0.4" }, "10.0.0.7" },
        { "not an address yet: after the device's default", { "10.0.0" }, "192.168.1.251" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f (c.addresses);
        // Asked first without adding, then added: the row must get exactly the address that was
        // proposed.
        EXPECT_EQ (f.actions.proposeAddress(), c.proposed);
        EXPECT_EQ (f.actions.add(), SUCCESS);
        EXPECT_EQ (f.fleet.getLink (f.fleet.size() - 1).getAddress(), c.proposed);
    }
}

// Gives three devices a different kind of note each, shifts the rows, and then ends errors and
// takes offers to see which notes go.
TEST (FleetActions, NotesStayWithTheirDeviceAndAnAnswerEndsOnlyAnError)
{
    Fixture f ({ "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4" });
    // These references are used again after the first row is removed, so they follow the device,
    // whereas the notes are read by row index.
    auto& second = f.fleet.getLink (1);
    auto& third = f.fleet.getLink (2);
    auto& fourth = f.fleet.getLink (3);

    f.notes.noteError (second, OSC_SENDER_CONNECT_FAILED);
    EXPECT_TRUE (f.actions.offerAddress (third, " 10.0.0.9/16 "));
    f.notes.notePreset (fourth, "Podcast", DevicePresets::Outcome::notConnected);

    // A text that is no address is turned down without clearing the earlier offer. That one was
    // typed with blanks and /16 and is kept as plain 10.0.0.9.
    EXPECT_FALSE (f.actions.offerAddress (third, "10.0.0")) << "no address";
    EXPECT_EQ (f.notes.getOfferedAddress (2), "10.0.0.9") << "the offer before stays";

    // The first row goes: the others move up, their notes with them.
    ASSERT_EQ (f.actions.remove (f.rows ({ 0 })), SUCCESS);
    // The second device is now row 0, so each note is found one index lower than where it was
    // written, and the old last row has none.
    EXPECT_EQ (f.notes.getText (0), "Error: code " + juce::String ((int) OSC_SENDER_CONNECT_FAILED));
    EXPECT_EQ (f.notes.getText (1), "Static IP set to 10.0.0.9: take it as the device's address?");
    EXPECT_EQ (f.notes.getOfferedAddress (1), "10.0.0.9");
    EXPECT_EQ (f.notes.getText (2), "Refused: Connection to quorvel required.");
    EXPECT_EQ (f.notes.getText (3), "");

    // Called for all three devices, but only the first has an error. An offer or a refused preset
    // still needs the user's attention, so those two notes remain.
    for (auto* link : { &second, &third, &fourth })
        f.notes.errorIsOver (*link);

    EXPECT_EQ (f.notes.getText (0), "");
    EXPECT_NE (f.notes.getText (1), "");
    EXPECT_NE (f.notes.getText (2), "");

    // An offered address that another row has meanwhile is refused, and stays on offer.
    ASSERT_EQ (f.fleet.setAddress (0, "10.0.0.9"), SUCCESS);
    // The first and last of these rows have no offer and do not cause an error; the refusal comes
    // from row 1, whose address stays 10.0.0.3.
    EXPECT_EQ (f.actions.takeOfferedAddresses (f.rows ({ 0, 1, 2 })), DEVICE_ADDRESS_TAKEN);
    EXPECT_EQ (f.notes.getOfferedAddress (1), "10.0.0.9");
    EXPECT_EQ (f.fleet.getLink (1).getAddress(), "10.0.0.3");

    ASSERT_EQ (f.fleet.setAddress (0, "10.0.0.2"), SUCCESS);
    EXPECT_EQ (f.actions.takeOfferedAddresses (f.rows ({ 0, 1, 2 })), SUCCESS);
    EXPECT_EQ (f.fleet.getLink (1).getAddress(), "10.0.0.9");
    EXPECT_EQ (f.notes.getText (1), "") << "taken, the offer is over";
}
