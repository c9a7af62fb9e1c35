#pragma once

// A windowed Windows program has no console of its own, so what it prints for
// --help or --version would go nowhere when started from cmd. Elsewhere the
// standard streams always lead somewhere, and this does nothing.
namespace WindowsConsole
{
    // Standard output and error that lead nowhere are sent to the console of
    // the process that started the program, if it has one; streams that lead
    // somewhere already (a pipe, a file) are kept.
    void attachToStartingConsole();
}
