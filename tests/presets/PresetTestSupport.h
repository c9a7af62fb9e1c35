#pragma once

#include "TestHelpers.h"
#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace PresetTestSupport
{
    // A fresh folder for preset files, removed with everything in it.
    struct ScopedTempFolder
    {
        ScopedTempFolder() { folder.createDirectory(); }
        ~ScopedTempFolder() { folder.deleteRecursively(); }

        juce::File folder { juce::File::createTempFile ("qc-presets") };
    };

    // Stands in for the file dialogs: records every request and keeps its
    // completion, so a test answers when and how it likes.
    struct FakeFileDialogs
    {
        explicit FakeFileDialogs (PresetManager& manager)
        {
            manager.launchFileDialog = [this] (const PresetManager::FileDialogRequest& request,
                                               PresetManager::FileDialogResult onResult)
            {
                requests.push_back (request);
                pending = std::move (onResult);
            };
        }

        bool isOpen() const { return pending != nullptr; }

        void answer (const juce::File& result)
        {
            auto onResult = std::move (pending);
            pending = nullptr;
            onResult (result);
        }

        void cancel() { answer (juce::File()); }

        std::vector<PresetManager::FileDialogRequest> requests;
        PresetManager::FileDialogResult pending;
    };

    // The item texts of a combo box with "--" for each separator, in menu order.
    inline juce::StringArray menuLayout (juce::ComboBox& box)
    {
        juce::StringArray layout;

        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            layout.add (it.getItem().isSeparator ? juce::String ("--") : it.getItem().text);

        return layout;
    }

    inline juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;

        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));

        return texts;
    }

    // Every combo item i carries ID i + 1 and the name of child i of the list.
    inline bool boxMatchesList (const juce::ComboBox& box, const PresetManager& manager)
    {
        if (box.getNumItems() != manager.presetHolder.getNumChildren())
            return false;

        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemId (i) != i + 1 || box.getItemText (i) != manager.presetHolder.getChild (i).getType().toString())
                return false;

        return true;
    }

    // Clicks are delivered through the message loop.
    inline void click (juce::Button& button) { TestHelpers::clickAndWait (button); }

    inline juce::String errorShown (const ErrorHandler& handler)
    {
        return handler.alertWindow->isVisible() ? handler.alertWindow->messageLabel.getText() : juce::String();
    }
} // namespace PresetTestSupport
