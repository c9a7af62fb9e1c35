/*
 * Gives tests control over the message loop, the link's sender and the process environment.
 * Waiting rests on pumpUntil(), which checks a condition between 5 ms slices of message dispatch;
 * runPostedMessages() uses it to drain the queue, and clickAndWait() builds on that.
 * ScopedConfigHome redirects the settings folder through an environment variable for as long as
 * the object lives.
 */
#include "TestHelpers.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

#include <atomic>
#include <cstdlib>
#include <memory>

namespace TestHelpers
{
    bool runningUnderWine()
    {
       #if JUCE_WINDOWS
        // Wine's own ntdll has entry points that Windows' has not.
        const auto ntdll = GetModuleHandleW (L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
       #else
        return false;
       #endif
    }

    void pumpFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! condition())
        {
            // Asked once more at the deadline, since the condition may have come true after the
            // check above.
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    bool runPostedMessages (int rounds)
    {
        // Each round also reaches what the round before posted: if a queued message posts another,
        // the first round runs the one and the second round the other.
        for (int i = 0; i < rounds; ++i)
        {
            // The queue is first in, first out: once this has run, so has everything before it.
            // Shared, so a late run after a bound that passed writes to live memory.
            auto done = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([done] { done->store (true); });

            if (! pumpUntil ([done] { return done->load(); }, 10000))
                return false;
        }

        return true;
    }

    void clickAndWait (juce::Button& button)
    {
        // triggerClick() only posts the click, so its effects show once the queue has run.
        button.triggerClick();
        runPostedMessages();
    }

    bool linkSenderTo (OSCInterface& osc, int port)
    {
        if (osc.connectSender ("127.0.0.1", port) != SUCCESS)
            return false;

        // Set only once the sender is open; after a failure the flag keeps its value.
        osc.isConnected.exchange (1);
        return true;
    }

    juce::uint32 argbAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    void setEnvironmentVariable (const juce::String& name, const juce::String& value)
    {
       #if JUCE_WINDOWS
        _putenv_s (name.toRawUTF8(), value.toRawUTF8());
       #else
        setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
       #endif
    }

    void removeEnvironmentVariable (const juce::String& name)
    {
       #if JUCE_WINDOWS
        _putenv_s (name.toRawUTF8(), "");
       #else
        unsetenv (name.toRawUTF8());
       #endif
    }

    // Where the settings folder comes from: the desktop's configuration
    // folder on Linux, the roaming application data on Windows.
   #if JUCE_WINDOWS
    static const char* const configHomeVariable = "APPDATA";
   #else
    static const char* const configHomeVariable = "XDG_CONFIG_HOME";
   #endif

    // The variable belongs to the whole process, so create this before the code under test looks
    // up its folder. Nested objects must end in reverse order, as each puts back what it found.
    ScopedConfigHome::ScopedConfigHome()
        : folder (juce::File::createTempFile ("qc-config"))
    {
        folder.createDirectory();

        // Read before the variable is overwritten below. hadPrevious records that it existed, so
        // that the destructor knows whether to restore or remove it.
        if (const char* old = std::getenv (configHomeVariable))
        {
            hadPrevious = true;
            previous = old;
        }

        setEnvironmentVariable (configHomeVariable, folder.getFullPathName());
    }

    ScopedConfigHome::~ScopedConfigHome()
    {
        // The variable is put back before the folder goes, so it does not name a deleted folder.
        if (hadPrevious)
            setEnvironmentVariable (configHomeVariable, previous);
        else
            removeEnvironmentVariable (configHomeVariable);

        folder.deleteRecursively();
    }
} // namespace TestHelpers
