/*
 * Finds out which standard streams lead nowhere, attaches to the parent process's console if there
 * is such a stream, and reopens only those on it.
 */
#include "app/WindowsConsole.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>

 #include <cstdio>
#endif

namespace WindowsConsole
{
    void attachToStartingConsole()
    {
       #if JUCE_WINDOWS
        const auto leadsSomewhere = [] (DWORD which)
        {
            const auto handle = GetStdHandle (which);
            return handle != nullptr && handle != INVALID_HANDLE_VALUE;
        };

        // Both are checked before attaching, since AttachConsole can itself change the standard
        // handles. With output piped and error leading nowhere, only stderr is reopened.
        const auto outputLeads = leadsSomewhere (STD_OUTPUT_HANDLE);
        const auto errorLeads = leadsSomewhere (STD_ERROR_HANDLE);

        if ((outputLeads && errorLeads) || ! AttachConsole (ATTACH_PARENT_PROCESS))
            return;

        // The C++ streams write through these (they stay in step with stdio).
        if (! outputLeads)
            (void) std::freopen ("CONOUT$", "w", stdout);

        if (! errorLeads)
            (void) std::freopen ("CONOUT$", "w", stderr);
       #endif
    }
} // namespace WindowsConsole
