#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

    // Waits until one of the sockets has a datagram or the time passes.
    static void waitForAny (const UdpSocket* const* sockets, size_t count, int timeoutMs);

    // Dotted IPv4 only (no names, no IPv6): what a device can be told.
    static bool isValidIpv4 (const std::string& text);
    static bool isLoopback (const std::string& dottedIpv4);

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
