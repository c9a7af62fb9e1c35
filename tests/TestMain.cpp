#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// In IgnoreXErrors.cpp, away from JUCE's names (Xlib's macros clash with them).
void ignoreXErrorsAsTheProgramDoes();

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests must work without a display, so JUCE starts only for real runs.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;

    if (! ::testing::GTEST_FLAG (list_tests))
    {
        ignoreXErrorsAsTheProgramDoes();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    const auto result = RUN_ALL_TESTS();

    // Let pending asynchronous deletes and callbacks run before JUCE shuts down.
    if (juce != nullptr)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    return result;
}
