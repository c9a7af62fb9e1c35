#pragma once

// Put in front of every source file of the project by the build (GCC only).
// GCC reports -Wdangling-pointer inside JUCE's ListenerList once it is inlined
// into an optimised caller, and then ignores that the header is a system
// header. JUCE keeps that pointer only while the call lasts, so the warning
// is false; it is silenced for JUCE's core headers alone, which are included
// here first, and stays on for the project's own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#include <juce_core/juce_core.h>
#pragma GCC diagnostic pop
