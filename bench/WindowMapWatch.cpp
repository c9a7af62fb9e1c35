// For bench/startup.sh: starts a program and reports how long it took from the
// exec to its top-level window named NAME being mapped (viewable) on the X
// display, then waits for the program to end and reports its exit code.
// Event driven (no polling): it listens for changes of the window
// manager's client list and for map events, so it needs an EWMH window manager
// (openbox under scripts/with-display.sh). Leaves the program running
// and prints its pid, so the caller can read its memory and close it.
//
// Usage: qcWindowMapWatch --name NAME [--timeout-s 30] -- PROGRAM [ARGS...]
// Prints "pid N", "mapped_ms X" (or "timeout", after which the program is
// killed) and "exit N". X11 only.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    // _NET_WM_NAME, else WM_NAME, whatever their text type (JUCE writes
    // WM_NAME as UTF8_STRING, which XFetchName does not return).
    std::string windowName (Display* display, Window window)
    {
        std::string name;

        for (const auto* atomName : { "_NET_WM_NAME", "WM_NAME" })
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, window, XInternAtom (display, atomName, False), 0, 1024, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data)
                    == Success
                && data != nullptr && format == 8)
                name.assign (reinterpret_cast<char*> (data), count);

            if (data != nullptr)
                XFree (data);

            if (! name.empty())
                break;
        }

        return name;
    }

    std::vector<Window> clientList (Display* display)
    {
        const Atom list = XInternAtom (display, "_NET_CLIENT_LIST", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Window> windows;

        if (XGetWindowProperty (display, DefaultRootWindow (display), list, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                                &after, &data)
                == Success
            && data != nullptr && format == 32)
        {
            auto* ids = reinterpret_cast<unsigned long*> (data);
            windows.assign (ids, ids + count);
        }

        if (data != nullptr)
            XFree (data);

        return windows;
    }

    bool isViewable (Display* display, Window window)
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    int ignoreErrors (Display*, XErrorEvent*) { return 0; } // windows may vanish while looked at
} // namespace

int main (int argc, char** argv)
{
    std::string name;
    int timeoutSeconds = 30;
    int programAt = -1;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--") == 0)
        {
            programAt = i + 1;
            break;
        }

        if (std::strcmp (argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (std::strcmp (argv[i], "--timeout-s") == 0 && i + 1 < argc)
            timeoutSeconds = std::atoi (argv[++i]);
    }

    if (name.empty() || programAt < 0 || programAt >= argc || timeoutSeconds <= 0)
    {
        std::fprintf (stderr, "Usage: qcWindowMapWatch --name NAME [--timeout-s S] -- PROGRAM [ARGS...]\n");
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "qcWindowMapWatch: no X display\n");
        return 2;
    }

    XSetErrorHandler (ignoreErrors);
    const auto root = DefaultRootWindow (display);
    XSelectInput (display, root, PropertyChangeMask | SubstructureNotifyMask);
    XSync (display, False);

    // The display connection must not leak into the program.
    fcntl (ConnectionNumber (display), F_SETFD, FD_CLOEXEC);

    const auto started = Clock::now();
    const auto pid = fork();

    if (pid < 0)
    {
        std::perror ("qcWindowMapWatch: fork");
        return 1;
    }

    if (pid == 0)
    {
        execv (argv[programAt], argv + programAt);
        std::perror ("qcWindowMapWatch: exec");
        _exit (127);
    }

    std::printf ("pid %d\n", static_cast<int> (pid));
    std::fflush (stdout);

    std::set<Window> watched;
    const auto deadline = started + std::chrono::seconds (timeoutSeconds);

    // Looks at the window manager's clients: starts watching the ones with
    // the name, and tells whether one of them is viewable (it and its frame
    // mapped).
    const auto checkClients = [&]() -> bool
    {
        for (const auto window : clientList (display))
        {
            if (watched.count (window) == 0)
            {
                if (windowName (display, window) != name)
                    continue;

                watched.insert (window);
                XSelectInput (display, window, StructureNotifyMask);
                XSync (display, False);
            }

            if (isViewable (display, window))
                return true;
        }

        return false;
    };

    for (;;)
    {
        bool mapped = checkClients();

        while (! mapped && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == PropertyNotify || event.type == MapNotify || event.type == CreateNotify)
                mapped = checkClients();
        }

        if (mapped)
        {
            const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - started).count();
            std::printf ("mapped_ms %.1f\n", ms);
            break;
        }

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (left <= 0)
        {
            std::printf ("timeout\n");
            XCloseDisplay (display);
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            return 1;
        }

        pollfd descriptor { ConnectionNumber (display), POLLIN, 0 };
        poll (&descriptor, 1, static_cast<int> (std::min<long long> (left, 100)));
    }

    XCloseDisplay (display);
    std::fflush (stdout);

    int status = 0;

    if (waitpid (pid, &status, 0) != pid)
        return 1;

    if (WIFEXITED (status))
        std::printf ("exit %d\n", WEXITSTATUS (status));
    else
        std::printf ("exit signal %d\n", WIFSIGNALED (status) ? WTERMSIG (status) : 0);

    return 0;
}
