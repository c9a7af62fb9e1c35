/*
 * Supplies an accessibility handler that keeps just a reference to the box and reads title, text,
 * tooltip and popup state from it on request. Both actions, press and show menu, open the popup.
 * The value is read-only, so a screen reader user picks an item there instead of writing text.
 */
#include "access/TitledComboBox.h"

namespace
{
    class BoxHandler : public juce::AccessibilityHandler
    {
    public:
        explicit BoxHandler (TitledComboBox& boxToWrap)
            : juce::AccessibilityHandler (boxToWrap, juce::AccessibilityRole::comboBox,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&boxToWrap] { boxToWrap.showPopup(); })
                                              .addAction (juce::AccessibilityActionType::showMenu, [&boxToWrap] { boxToWrap.showPopup(); }),
                                          { std::make_unique<Value> (boxToWrap), nullptr, nullptr, nullptr }),
              box (boxToWrap)
        {
        }

        juce::String getTitle() const override
        {
            // A box without a title is named by its shown text, so name and value are then the
            // same.
            const auto title = box.getTitle();
            return title.isNotEmpty() ? title : box.getText();
        }

        juce::String getHelp() const override { return box.getTooltip(); }

        juce::AccessibleState getCurrentState() const override
        {
            // Expandable says that the box can open; expanded or collapsed then says whether its
            // popup is open now.
            auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
            return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

    private:
        class Value : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit Value (juce::ComboBox& b) : box (b) {}
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return box.getText(); }
            void setValueAsString (const juce::String&) override {}

        private:
            juce::ComboBox& box;
        };

        TitledComboBox& box;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> TitledComboBox::createAccessibilityHandler()
{
    return std::make_unique<BoxHandler> (*this);
}
