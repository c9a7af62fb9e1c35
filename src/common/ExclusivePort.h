#pragma once

#include <juce_core/juce_core.h>

// Binds a receiving socket so that its port stays this program's alone: no
// other program can bind it as well and take or inject the datagrams meant
// for it, even one that asks the system for address reuse.
namespace ExclusivePort
{
    bool bind (juce::DatagramSocket& socket, int port, const juce::String& localAddress = {});
}
