/*
 * Opens a loopback socket to the peer host and exchanges text with it one line at a time.
 * connectToHost starts Winsock, reads the port from the environment and hands back a Connection
 * that owns the socket. writeLine adds the newline, and readLine waits until a whole line has
 * come. A failed send or receive marks the connection as broken for good, after which isOpen is
 * false and the caller must connect anew.
 */
#pragma once

// A line-by-line TCP connection from the Windows tests to the liblo peer host
// on loopback (LibloWire.h says what travels on it).

#include <winsock2.h>
#include <ws2tcpip.h>

#include "LibloWire.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace LibloLink
{
    class Connection
    {
    public:
        // Takes over the socket, which the destructor closes, so one socket must belong to one
        // object.
        explicit Connection (SOCKET s) : handle (s) {}

        ~Connection()
        {
            if (handle != INVALID_SOCKET)
                closesocket (handle);
        }

        bool isOpen() const { return handle != INVALID_SOCKET && ! broken; }

        bool writeLine (const std::string& line)
        {
            const auto text = line + "\n";
            size_t done = 0;

            // send may accept only part of the text, so the rest is sent from where it stopped.
            while (done < text.size())
            {
                const auto n = send (handle, text.data() + done, (int) (text.size() - done), 0);

                if (n <= 0)
                {
                    broken = true;
                    return false;
                }

                done += (size_t) n;
            }

            return true;
        }

        bool readLine (std::string& line)
        {
            // One recv may bring part of a line or several lines, so bytes gather in pending,
            // which outlives the call.
            while (! LibloWire::takeLine (pending, line))
            {
                char buffer[65536];
                const auto n = recv (handle, buffer, (int) sizeof (buffer), 0);

                if (n <= 0)
                {
                    broken = true;
                    return false;
                }

                pending.append (buffer, (size_t) n);
            }

            return true;
        }

        // Ends both directions; a reader blocked on this connection returns.
        void shutdown() { ::shutdown (handle, SD_BOTH); }

    private:
        SOCKET handle;
        bool broken = false;
        std::string pending;
    };

    // A new connection to the host, or nothing (with the reason on stderr).
    inline std::unique_ptr<Connection> connectToHost()
    {
        // A static local is set once even when threads race, so WSAStartup runs a single time.
        static const bool started = []
        {
            WSADATA data;
            return WSAStartup (MAKEWORD (2, 2), &data) == 0;
        }();

        const char* port = std::getenv ("QC_LIBLO_PEER_HOST");

        if (! started || port == nullptr || std::atoi (port) <= 0)
        {
            std::fprintf (stderr, "liblo over loopback: QC_LIBLO_PEER_HOST names no port of a liblo peer host\n");
            return nullptr;
        }

        const auto s = socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);

        if (s == INVALID_SOCKET)
            return nullptr;

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((u_short) std::atoi (port));
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        if (connect (s, reinterpret_cast<const sockaddr*> (&address), (int) sizeof (address)) != 0)
        {
            std::fprintf (stderr, "liblo over loopback: cannot reach the liblo peer host on port %s\n", port);
            closesocket (s);
            return nullptr;
        }

        // Sends each small request at once instead of letting TCP hold it back to join it with
        // later data.
        const BOOL noDelay = TRUE;
        setsockopt (s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*> (&noDelay), (int) sizeof (noDelay));
        return std::make_unique<Connection> (s);
    }
} // namespace LibloLink
