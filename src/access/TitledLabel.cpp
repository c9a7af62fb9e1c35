/*
 * Supplies an accessibility handler that reads the label's title, text and tooltip on request and
 * keeps just a reference to it. An editable label gets the role of a text field and a press action
 * that opens its editor. Any other label is static text without actions.
 */
#include "access/TitledLabel.h"

namespace
{
    class LabelHandler : public juce::AccessibilityHandler
    {
    public:
        // isEditable is asked while the handler is built, so role and actions stay fixed for its
        // lifetime; a change of editability shows up only in a new handler.
        explicit LabelHandler (TitledLabel& labelToWrap)
            : juce::AccessibilityHandler (labelToWrap,
                                          labelToWrap.isEditable() ? juce::AccessibilityRole::editableText
                                                                   : juce::AccessibilityRole::staticText,
                                          labelToWrap.isEditable()
                                              ? juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                        [&labelToWrap] { labelToWrap.showEditor(); })
                                              : juce::AccessibilityActions(),
                                          { std::make_unique<Value> (labelToWrap), nullptr, nullptr, nullptr }),
              label (labelToWrap)
        {
        }

        juce::String getTitle() const override
        {
            const auto title = label.getTitle();
            return title.isNotEmpty() ? title : label.getText();
        }

        juce::String getHelp() const override { return label.getTooltip(); }

        // The empty state returned during editing carries no focus flags, so the label does not
        // compete with its editor.
        juce::AccessibleState getCurrentState() const override
        {
            // While editing, the editor holds the focus.
            if (label.isBeingEdited())
                return {};

            return juce::AccessibilityHandler::getCurrentState();
        }

    private:
        class Value : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit Value (juce::Label& l) : label (l) {}
            // Read-only even for an editable label: its text is changed in the editor that the
            // press action opens.
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return label.getText(); }
            void setValueAsString (const juce::String&) override {}

        private:
            juce::Label& label;
        };

        TitledLabel& label;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> TitledLabel::createAccessibilityHandler()
{
    return std::make_unique<LabelHandler> (*this);
}
