#include "common/ExclusivePort.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <sys/socket.h>
#endif

namespace ExclusivePort
{
    bool bind (juce::DatagramSocket& socket, int port, const juce::String& localAddress)
    {
        // JUCE marks every socket reusable; a reusable bind to a port in use
        // would "succeed" while the datagrams went to the other program.
        socket.setEnablePortReuse (false);

       #if JUCE_WINDOWS
        // Windows still lets a later socket that sets SO_REUSEADDR bind over
        // this one, unless this one claims the port exclusively first.
        const BOOL on = TRUE;
        if (setsockopt ((SOCKET) socket.getRawSocketHandle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                        reinterpret_cast<const char*> (&on), (int) sizeof (on)) != 0)
            return false;
       #elif JUCE_MAC
        // There JUCE's switch clears SO_REUSEPORT only; SO_REUSEADDR, set by
        // JUCE's constructor, would still share the port.
        const int off = 0;
        if (setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_REUSEADDR, &off, (socklen_t) sizeof (off)) != 0)
            return false;
       #endif

        return socket.bindToPort (port, localAddress);
    }
} // namespace ExclusivePort
