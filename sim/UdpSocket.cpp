/*
 * Wraps one IPv4 UDP socket for both socket APIs, with the handle as the single sign of being
 * open. bind replaces whatever was open, and a failure on the way leaves the object closed with
 * the reason in error. After that, waitForAny tells which sockets have something to read, and
 * receive and sendTo return at once because bind made the socket non-blocking. The address helpers
 * are static and need no open socket; bind and offsetIpv4 both rest on the strict check in
 * isValidIpv4.
 */
#include "UdpSocket.h"

#include <chrono>
#include <cstring>
#include <thread>

// The only platform-specific spot of the simulator: BSD sockets, or Winsock.
#ifdef _WIN32
 // Winsock's select takes 64 sockets unless told otherwise; a room of 64
 // devices and the control port need more.
 #define FD_SETSIZE 256
 #include <winsock2.h>
 #include <ws2tcpip.h>
using SocketLength = int;
using NativeSocket = SOCKET;
#else
 #include <arpa/inet.h>
 #include <cerrno>
 #include <fcntl.h>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
using SocketLength = socklen_t;
using NativeSocket = int;
#endif

namespace
{
#ifdef _WIN32
    // Pairs WSAStartup with WSACleanup. The function-local static below runs the start on the
    // first bind and the cleanup at program exit.
    struct WinsockStartup
    {
        WinsockStartup()
        {
            WSADATA data;
            WSAStartup (MAKEWORD (2, 2), &data);
        }

        ~WinsockStartup() { WSACleanup(); }
    };

    void ensureSocketsStarted()
    {
        static WinsockStartup startup;
    }

    std::string lastSocketError() { return "socket error " + std::to_string (WSAGetLastError()); }
#else
    void ensureSocketsStarted() {}

    std::string lastSocketError() { return std::strerror (errno); }
#endif

    // The header stores the handle as a plain integer type, which spares its users the platform's
    // socket headers; system calls need it cast back.
    template <typename Handle>
    NativeSocket native (Handle handle)
    {
        return static_cast<NativeSocket> (handle);
    }

    // Returns false if the text is no address. The port must already be in range, as the cast
    // keeps 16 bits and would turn 65537 into 1.
    bool toSockaddr (const std::string& ipAddress, int port, sockaddr_in& out)
    {
        std::memset (&out, 0, sizeof (out));
        out.sin_family = AF_INET;
        out.sin_port = htons (static_cast<unsigned short> (port));
        return inet_pton (AF_INET, ipAddress.c_str(), &out.sin_addr) == 1;
    }
} // namespace

// Compare with this value and not with 0, which is a valid descriptor on POSIX systems.
UdpSocket::Handle UdpSocket::invalidHandle()
{
#ifdef _WIN32
    return static_cast<Handle> (INVALID_SOCKET);
#else
    return -1;
#endif
}

UdpSocket::UdpSocket()
    : handle (invalidHandle())
{
}

UdpSocket::~UdpSocket()
{
    close();
}

bool UdpSocket::bind (const std::string& ipAddress, int port, std::string& error)
{
    // Runs before the checks, so even a call with a bad address gives up the earlier socket.
    close();
    ensureSocketsStarted();

    sockaddr_in address;

    if (! isValidIpv4 (ipAddress) || ! toSockaddr (ipAddress, port, address))
    {
        error = "not a dotted IPv4 address: " + ipAddress;
        return false;
    }

    if (port < 0 || port > 65535)
    {
        error = "port out of range: " + std::to_string (port);
        return false;
    }

    handle = static_cast<Handle> (::socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP));

    if (handle == invalidHandle())
    {
        error = lastSocketError();
        return false;
    }

    // No SO_REUSEADDR: a second simulator on the same port must fail loudly.
    if (::bind (native (handle), reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        // The message is built before close, whose own system call could overwrite the last error.
        error = "cannot bind " + ipAddress + ":" + std::to_string (port) + ": " + lastSocketError();
        close();
        return false;
    }

#ifdef _WIN32
    // Without non-blocking mode, receive would hang whenever no datagram is waiting.
    u_long nonBlocking = 1;
    ioctlsocket (native (handle), FIONBIO, &nonBlocking);
#else
    ::fcntl (native (handle), F_SETFL, ::fcntl (native (handle), F_GETFL, 0) | O_NONBLOCK);
    ::fcntl (native (handle), F_SETFD, FD_CLOEXEC);
#endif

    // With port 0 the system has picked the port, so the real one is read back. The address is
    // kept as the caller wrote it.
    sockaddr_in bound;
    SocketLength length = sizeof (bound);
    ::getsockname (native (handle), reinterpret_cast<sockaddr*> (&bound), &length);
    localPort = ntohs (bound.sin_port);
    localAddress = ipAddress;
    return true;
}

void UdpSocket::close()
{
    if (handle == invalidHandle())
        return;

#ifdef _WIN32
    ::closesocket (native (handle));
#else
    ::close (native (handle));
#endif
    // Forgetting the handle makes a second close harmless; the system may have given the same
    // number to another socket by then.
    handle = invalidHandle();
    localPort = 0;
    localAddress.clear();
}

bool UdpSocket::isOpen() const
{
    return handle != invalidHandle();
}

bool UdpSocket::sendTo (const std::string& ipAddress, int port, const void* data, size_t size) const
{
    sockaddr_in target;

    if (! isOpen() || ! toSockaddr (ipAddress, port, target))
        return false;

#ifdef _WIN32
    const auto sent = ::sendto (native (handle), static_cast<const char*> (data), static_cast<int> (size), 0, reinterpret_cast<const sockaddr*> (&target), sizeof (target));
#else
    const auto sent = ::sendto (native (handle), data, size, 0, reinterpret_cast<const sockaddr*> (&target), sizeof (target));
#endif
    // The sign is tested first, since -1 cast to size_t would become a huge number. A full send
    // buffer also ends here as false.
    return sent >= 0 && static_cast<size_t> (sent) == size;
}

// Returns the length, where 0 is a real, empty datagram; test for less than 0 to find that nothing
// came. Errors give -1 as well, and the two output arguments are then left as they were.
long UdpSocket::receive (void* buffer, size_t capacity, std::string& fromAddress, int& fromPort) const
{
    if (! isOpen())
        return -1;

    sockaddr_in from;
    SocketLength length = sizeof (from);

#ifdef _WIN32
    const auto received = ::recvfrom (native (handle), static_cast<char*> (buffer), static_cast<int> (capacity), 0, reinterpret_cast<sockaddr*> (&from), &length);
#else
    const auto received = ::recvfrom (native (handle), buffer, capacity, 0, reinterpret_cast<sockaddr*> (&from), &length);
#endif

    if (received < 0)
        return -1;

    char text[INET_ADDRSTRLEN] = {};
    inet_ntop (AF_INET, &from.sin_addr, text, sizeof (text));
    fromAddress = text;
    fromPort = ntohs (from.sin_port);
    return static_cast<long> (received);
}

void UdpSocket::waitForAny (const std::vector<const UdpSocket*>& sockets, int timeoutMs, std::vector<bool>& readable)
{
    // Sized to match sockets, so the indices agree. A timeout or a failed wait leaves every entry
    // false.
    readable.assign (sockets.size(), false);

#ifdef _WIN32
    fd_set set;
    FD_ZERO (&set);
    bool any = false;

    for (const auto* socket : sockets)
    {
        if (socket != nullptr && socket->isOpen())
        {
            FD_SET (native (socket->handle), &set);
            any = true;
        }
    }

    if (! any)
    {
        // Winsock's select refuses empty sets, so just wait.
        std::this_thread::sleep_for (std::chrono::milliseconds (timeoutMs));
        return;
    }

    // Whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 us.
    timeval timeout;
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;

    if (::select (0, &set, nullptr, nullptr, &timeout) <= 0)
        return;

    for (size_t i = 0; i < sockets.size(); ++i)
        readable[i] = sockets[i] != nullptr && sockets[i]->isOpen() && FD_ISSET (native (sockets[i]->handle), &set);
#else
    // poll, not select: no limit on the descriptor numbers.
    std::vector<pollfd> polled;
    // Closed and null sockets are left out of polled, so this maps back: for open, null, open it
    // holds 0 and 2, and the second poll result marks readable[2].
    std::vector<size_t> indices;

    for (size_t i = 0; i < sockets.size(); ++i)
    {
        if (sockets[i] != nullptr && sockets[i]->isOpen())
        {
            polled.push_back ({ native (sockets[i]->handle), POLLIN, 0 });
            indices.push_back (i);
        }
    }

    // With nothing to poll, this simply waits out the timeout.
    if (::poll (polled.data(), static_cast<nfds_t> (polled.size()), timeoutMs) <= 0)
        return;

    // A socket error counts as readable, so that the caller's next receive collects it; left
    // pending, it would make poll return at once again and again.
    for (size_t j = 0; j < polled.size(); ++j)
        readable[indices[j]] = (polled[j].revents & (POLLIN | POLLERR)) != 0;
#endif
}

void UdpSocket::waitForAny (const UdpSocket* const* sockets, size_t count, int timeoutMs)
{
    std::vector<bool> readable;
    waitForAny (std::vector<const UdpSocket*> (sockets, sockets + count), timeoutMs, readable);
}

bool UdpSocket::isValidIpv4 (const std::string& text)
{
    // inet_pton alone would also take forms a device would not (it is strict
    // on glibc, but not everywhere), so check the dotted form by hand.
    int parts = 0;
    size_t i = 0;

    // The <= gives a trailing dot one more round, which then fails for lack of digits; "1.2.3."
    // and an empty text are refused this way.
    while (i <= text.size())
    {
        size_t digits = 0;
        int value = 0;

        // Stopping after four digits is enough to see that a part is too long and keeps value from
        // overflowing.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4)
        {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }

        // Leading zeros are refused because some parsers read them as octal: "010" could mean 8 or
        // 10.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[i - digits] == '0'))
            return false;

        ++parts;

        if (i == text.size())
            break;

        if (text[i] != '.' || parts == 4)
            return false;

        ++i;
    }

    return parts == 4;
}

// The whole 127.x.x.x block counts. The validity check comes first, so a name such as
// "127.example" does not pass.
bool UdpSocket::isLoopback (const std::string& dottedIpv4)
{
    return isValidIpv4 (dottedIpv4) && dottedIpv4.compare (0, 4, "127.") == 0;
}

bool UdpSocket::offsetIpv4 (const std::string& dottedIpv4, unsigned int offset, std::string& out)
{
    in_addr address;

    if (! isValidIpv4 (dottedIpv4) || inet_pton (AF_INET, dottedIpv4.c_str(), &address) != 1)
        return false;

    const auto host = static_cast<unsigned long long> (ntohl (address.s_addr)) + offset;

    if (host > 0xffffffffULL)
        return false;

    address.s_addr = htonl (static_cast<std::uint32_t> (host));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop (AF_INET, &address, text, sizeof (text));
    out = text;
    return true;
}
