/*
 * Runs the bypass panel against a device link that is not connected and watches what it writes to
 * the link's state tree. A recorder listens to that tree and keeps each change in order, so the
 * tests can check the property, the value, its type and also that nothing was written. Button
 * clicks are posted as messages, so a test triggers a click and then pumps the message loop until
 * the expected number of changes has arrived. Device states travel the other way, into the
 * toggles, and must not come back as writes.
 */
#include "TestHelpers.h"
#include "panels/EffectBypassPanel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Records every property change of a tree: name and value, in order.
    struct TreeRecorder : public juce::ValueTree::Listener
    {
        explicit TreeRecorder (juce::ValueTree& t) : tree (t) { tree.addListener (this); }
        ~TreeRecorder() override { tree.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
        {
            // The value is copied at the moment of the change, because a later write to the same
            // property would replace it in the tree.
            changes.emplace_back (property.toString(), changed[property]);
        }

        // A reference, because listeners are registered on one particular ValueTree object; a copy
        // held here would be a different one. The tree must outlive the recorder.
        juce::ValueTree& tree;
        std::vector<std::pair<juce::String, juce::var>> changes;
    };

    struct EffectBypassPanelTest : public ::testing::Test
    {
        // The index follows the order of the table in the first test: 0 is AdaptiveGain, 2
        // GraphicEQ, 6 VocalEQ.
        juce::ToggleButton& toggle (size_t index) { return *panel.bypassToggles[index]; }

        // Declaration order matters: the members below are built from this one and are destroyed
        // before it.
        DeviceLink link;

        ShownDevice shown { link };

        OSCInterface& osc = link.oscInterface;
        EffectBypassPanel panel { shown };
        // Declared last, so it hears nothing of the panel's construction and unregisters while the
        // tree still exists.
        TreeRecorder recorder { osc.quorvelStates };
    };
} // namespace

TEST_F (EffectBypassPanelTest, SevenTogglesNamedAfterTheirBypassProperties)
{
    const std::pair<const char*, juce::Identifier> expected[] = {
        { "AdaptiveGain", QuorvelStatePropertyIds::BYPASS_ADAPTIVE_GAIN },
        { "DeNoiser", QuorvelStatePropertyIds::BYPASS_DENOISER },
        { "GraphicEQ", QuorvelStatePropertyIds::BYPASS_GRAPHIC_EQ },
        { "HighLowCut", QuorvelStatePropertyIds::BYPASS_HILO_CUT },
        { "DeEsser", QuorvelStatePropertyIds::BYPASS_DE_ESSER },
        { "Compressor", QuorvelStatePropertyIds::BYPASS_COMPRESSOR },
        { "VocalEQ", QuorvelStatePropertyIds::BYPASS_VOCAL_EQ },
    };

    // Fatal on purpose: with fewer toggles the loop below would index past the end.
    ASSERT_EQ (panel.bypassToggles.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (toggle (i).getButtonText(), expected[i].first);
        // The component ID carries the name of the property, which ties a toggle to its place in
        // the tree.
        EXPECT_EQ (toggle (i).getComponentID(), expected[i].second.toString());
        EXPECT_EQ (&toggle (i).getLookAndFeel(), &panel.toggleLookAndFeel);
        EXPECT_FALSE (toggle (i).getToggleState());
    }

    EXPECT_EQ (panel.togglesPerRow, 5);
    EXPECT_EQ (panel.titleLabel.getText(), "Audio Effects");
    EXPECT_EQ (panel.enableAllEffectsButton.getButtonText(), "Enable All Effects");
}

TEST_F (EffectBypassPanelTest, LayoutInRowsOfFive)
{
    using R = juce::Rectangle<int>;

    // The height the main component gives it: 10 + 27 + 23 * 2.
    panel.setSize (1040, 83);
    // The title takes the left half, 1040 / 2 = 520. The button is 125 wide and flush right, so it
    // starts at 1040 - 125 = 915.
    EXPECT_EQ (panel.titleLabel.getBounds(), R (0, 0, 520, 27));
    EXPECT_EQ (panel.enableAllEffectsButton.getBounds(), R (915, 0, 125, 27));

    // Columns are 1040 / 5 = 208 wide. Rows start 5 below the title, at 27 + 5 = 32, and are (83 -
    // 27 - 10) / 2 = 23 high. The two toggles of the second row keep the column width instead of
    // sharing the whole row.
    const R expected[] = {
        { 0, 32, 208, 23 }, { 208, 32, 208, 23 }, { 416, 32, 208, 23 }, { 624, 32, 208, 23 }, { 832, 32, 208, 23 },
        { 0, 55, 208, 23 }, { 208, 55, 208, 23 },
    };

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (toggle (i).getBounds(), expected[i]) << i;

    // Narrower than 250: the button gets the whole right half of the title row.
    panel.setSize (200, 83);
    EXPECT_EQ (panel.titleLabel.getBounds(), R (0, 0, 100, 27));
    EXPECT_EQ (panel.enableAllEffectsButton.getBounds(), R (100, 0, 100, 27));
    // The fifth column starts at 4 * 40 = 160, since the width of 200 is still divided by five.
    EXPECT_EQ (toggle (4).getBounds(), R (160, 32, 40, 23));

    // Lower than the title row: the toggles get rows of zero height.
    panel.setSize (1040, 20);
    EXPECT_EQ (panel.titleLabel.getBounds(), R (0, 0, 520, 20));

    for (auto& t : panel.bypassToggles)
        EXPECT_EQ (t->getHeight(), 0);
}

TEST_F (EffectBypassPanelTest, ClicksWriteTheBypassFlagAsADouble)
{
    // Works without a link: the tree changes, sending is the dispatcher's business.
    ASSERT_EQ (osc.isConnected.load(), 0);

    // The click is only posted here; the toggle flips and the tree changes while the next line
    // pumps messages.
    toggle (2).triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return recorder.changes.size() == 1; }));
    EXPECT_TRUE (toggle (2).getToggleState());

    toggle (2).triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return recorder.changes.size() == 2; }));
    EXPECT_FALSE (toggle (2).getToggleState());

    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (recorder.changes[i].first, "GraphicEqBypassed");
        // The type is checked separately because the cast to double below would accept an int as
        // well.
        EXPECT_TRUE (recorder.changes[i].second.isDouble());
        EXPECT_EQ ((double) recorder.changes[i].second, i == 0 ? 1.0 : 0.0);
    }

    // An int 1 from the device replaced by the panel's double 1.0 still reaches the listener.
    osc.quorvelStates.setProperty (QuorvelStatePropertyIds::BYPASS_VOCAL_EQ, 1, nullptr);
    // The line above was itself recorded as the third change, so the one made by this click is
    // number four, at index 3.
    toggle (6).triggerClick();
    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return recorder.changes.size() == 4; }));
    EXPECT_TRUE (recorder.changes[3].second.isDouble());
}

TEST_F (EffectBypassPanelTest, EnableAllEffectsTurnsOffOnlyBypassedModulesAfterTheClick)
{
    // Nothing bypassed: nothing written.
    TestHelpers::clickAndWait (panel.enableAllEffectsButton);
    EXPECT_TRUE (recorder.changes.empty());

    // These are AdaptiveGain, HighLowCut and Compressor. Setting them without a notification keeps
    // the recorder empty.
    for (size_t i : { 0u, 3u, 5u })
        toggle (i).setToggleState (true, juce::dontSendNotification);

    // Calling the handler directly, rather than clicking the button, allows a look at the moment
    // between the request and the toggles' own posted clicks.
    panel.buttonClicked (&panel.enableAllEffectsButton);
    EXPECT_TRUE (recorder.changes.empty()); // the toggles' clicks are still on their way

    ASSERT_TRUE (TestHelpers::pumpUntil ([this] { return recorder.changes.size() == 3; }));
    // Lets any further posted click run too, so that an unwanted fourth write would fail the size
    // check below.
    TestHelpers::runPostedMessages();

    const std::vector<std::pair<juce::String, juce::var>> expected {
        { "AdaptiveGainBypassed", 0.0 }, { "HiLoCutBypassed", 0.0 }, { "CompressorBypassed", 0.0 }
    };

    ASSERT_EQ (recorder.changes.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (recorder.changes[i].first, expected[i].first);
        // Comparing two vars treats an int 0 and a double 0.0 as equal, so the type needs its own
        // check.
        EXPECT_TRUE (recorder.changes[i].second.isDouble());
        EXPECT_EQ (recorder.changes[i].second, expected[i].second);
    }

    for (auto& t : panel.bypassToggles)
        EXPECT_FALSE (t->getToggleState());
}

TEST_F (EffectBypassPanelTest, DeviceStatesReachTheTogglesOnlyWhileConnected)
{
    panel.setToggleStateWithoutSending (&toggle (1), true);
    EXPECT_FALSE (toggle (1).getToggleState());

    // Setting the flag by hand is enough for the panel to accept device states; no socket is
    // opened.
    osc.isConnected = 1;
    panel.setToggleStateWithoutSending (&toggle (1), true);
    EXPECT_TRUE (toggle (1).getToggleState());
    panel.setToggleStateWithoutSending (&toggle (1), false);
    EXPECT_FALSE (toggle (1).getToggleState());

    // Set without a click: nothing is written back.
    TestHelpers::runPostedMessages();
    EXPECT_TRUE (recorder.changes.empty());
}
