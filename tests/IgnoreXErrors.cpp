// JUCE makes X errors harmless only for applications. Here every GUI test
// shares one display with the tests running beside it, and asking about a
// window that another process has just closed (JUCE walks the window tree to
// find the focus) ends in BadWindow. Xlib's default handler would then end the
// test process, so errors are ignored here as they are in the program.

#if defined(__linux__)
 #include <X11/Xlib.h>

namespace
{
    int ignore (Display*, XErrorEvent*) { return 0; }
} // namespace

void ignoreXErrorsAsTheProgramDoes()
{
    XSetErrorHandler (&ignore);
}
#else
void ignoreXErrorsAsTheProgramDoes() {}
#endif
