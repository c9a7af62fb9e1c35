#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A non-blocking UDP socket bound to one local IPv4 address. liblo 0.31 can
// only bind to all interfaces, and the simulator must stay on the address it
// was given, so it owns its sockets and lets liblo do the OSC encoding.
class UdpSocket
{
public:
    UdpSocket();
    ~UdpSocket();

    UdpSocket (const UdpSocket&) = delete;
    UdpSocket& operator= (const UdpSocket&) = delete;

    // Port 0 lets the system choose. On failure the socket stays closed and
    // error says why.
    bool bind (const std::string& ipAddress, int port, std::string& error);
    void close();

    bool isOpen() const;
    int getLocalPort() const { return localPort; }
    const std::string& getLocalAddress() const { return localAddress; }

    // True when the whole datagram was handed to the system.
    bool sendTo (const std::string& ipAddress, int port, const void* data, size_t size) const;

    // One waiting datagram, or -1 when none is waiting (never blocks).
    long receive (void* buffer, size_t capacity, std::string& fromAddress, int& fromPort) const;

    // Waits until one of the sockets has a datagram or the time passes, and
    // marks which have one (closed sockets are skipped and never marked).
    static void waitForAny (const std::vector<const UdpSocket*>& sockets, int timeoutMs, std::vector<bool>& readable);

    // The same, for a caller that reads them all anyway.
    static void waitForAny (const UdpSocket* const* sockets, size_t count, int timeoutMs);

    // Dotted IPv4 only (no names, no IPv6): what a device can be told.
    static bool isValidIpv4 (const std::string& text);
    static bool isLoopback (const std::string& dottedIpv4);

    // The address offset places after the given one; false past 255.255.255.255.
    static bool offsetIpv4 (const std::string& dottedIpv4, unsigned int offset, std::string& out);

private:
#ifdef _WIN32
    using Handle = std::uintptr_t; // SOCKET
#else
    using Handle = int;
#endif
    static Handle invalidHandle();

    Handle handle;
    int localPort = 0;
    std::string localAddress;
};
