// The Linux side of the Windows tests' liblo: the tests, running under Wine,
// ask this process over TCP on loopback to build, send, receive, serialise and
// decode OSC with the real liblo, and to run the Linux device simulator for
// them, and liblo's oscsend and oscdump (LibloWire.h has the protocol). One
// thread per connection.
//
//   qcLibloPeerHost --simulator PATH --port-file FILE
//
// Writes the TCP port it listens on (127.0.0.1) to FILE, then serves until killed.

#include "LibloWire.h"

#include <lo/lo.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Set once by main before it accepts a connection, then only read by the connection threads,
    // so it has no lock.
    std::string simulatorPath;

    // Owns one accepted socket and closes it when destroyed. Reading is left to the connection's
    // own thread, so pending needs no lock, while writeLine may also be called from a liblo server
    // thread or from the relay thread in run.
    class Link
    {
    public:
        explicit Link (int fd) : handle (fd) {}
        ~Link() { close (handle); }

        bool readLine (std::string& line)
        {
            // One recv may bring part of a line or several lines. What follows the first newline
            // stays in pending for the next call, so a request sent in one go with its BUNDLE
            // lines is not lost.
            while (! LibloWire::takeLine (pending, line))
            {
                char buffer[65536];
                const auto n = recv (handle, buffer, sizeof (buffer), 0);

                // Zero means the peer closed or shutdownBoth ran, negative is an error. An
                // unfinished line left in pending is then never delivered.
                if (n <= 0)
                    return false;

                pending.append (buffer, (size_t) n);
            }

            return true;
        }

        bool writeLine (const std::string& line)
        {
            // Held over the whole loop, because send may take only part of the text and a line
            // from another thread must not land in the middle.
            std::lock_guard<std::mutex> guard (writeLock);
            const auto text = line + "\n";
            size_t done = 0;

            while (done < text.size())
            {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return instead
                // of SIGPIPE.
                const auto n = send (handle, text.data() + done, text.size() - done, MSG_NOSIGNAL);

                if (n <= 0)
                    return false;

                done += (size_t) n;
            }

            return true;
        }

        // Wakes a readLine blocked in another thread, which then returns false. The descriptor
        // stays open until the destructor, so its number cannot be reused while that thread still
        // holds it.
        void shutdownBoth() { shutdown (handle, SHUT_RDWR); }

    private:
        int handle;
        std::string pending;
        std::mutex writeLock;
    };

    // The words of one argument of a liblo message.
    std::string wordOf (char type, const lo_arg* arg)
    {
        // Floating-point values travel as their bit patterns, so no rounding occurs on the way:
        // 1.0f becomes "3f800000".
        switch (type)
        {
            case 'i': return std::to_string (arg->i);
            case 'c': return std::to_string ((int) arg->c);
            case 'h': return std::to_string ((long long) arg->h);
            case 'f': { uint32_t bits; std::memcpy (&bits, &arg->f, 4); return LibloWire::bitsToHex (bits); }
            // The four MIDI bytes are copied in memory order into a native integer, and
            // buildMessage copies them back the same way. On a little-endian machine 90 3c 40 00
            // travels as "00403c90".
            case 'm': { uint32_t bits; std::memcpy (&bits, arg->m, 4); return LibloWire::bitsToHex (bits); }
            case 'd': { uint64_t bits; std::memcpy (&bits, &arg->d, 8); return LibloWire::bitsToHex (bits); }
            // Seconds fill the upper half and the fraction the lower, so a timetag of 0 and 1
            // becomes "0000000000000001".
            case 't': return LibloWire::bitsToHex ((uint64_t (arg->t.sec) << 32) | arg->t.frac);
            case 's':
            // The text lies in place inside the argument, so the address of its first char is the
            // string itself.
            case 'S': return LibloWire::toHex (&arg->s, std::strlen (&arg->s));
            case 'b': return LibloWire::toHex (lo_blob_dataptr ((lo_blob) arg), (size_t) lo_blob_datasize ((lo_blob) arg));
            default: return {};
        }
    }

    std::string describe (const char* types, lo_arg** argv, int argc)
    {
        // An empty tag list becomes "-", because an empty word would not survive as a readable
        // TYPES field. Tags "iT" with the value 5 give "iT 5": T adds no word.
        std::string text = (types == nullptr || *types == 0) ? "-" : types;

        for (int i = 0; i < argc; ++i)
            if (LibloWire::takesWord (types[i]))
                text += " " + wordOf (types[i], argv[i]);

        return text;
    }

    // Builds a liblo message from "TYPES ARGS..." (words from first on); null if unreadable.
    lo_message buildMessage (const std::vector<std::string>& words, size_t first)
    {
        if (words.size() <= first)
            return nullptr;

        // The opposite of describe's "-": no tags, hence a message without arguments.
        const auto types = words[first] == "-" ? std::string() : words[first];
        auto message = lo_message_new();
        size_t next = first + 1;
        bool ok = true;

        for (auto type : types)
        {
            // Checked before the word is taken, so that a list shorter than its tags ends the loop
            // instead of reading past words.
            if (! LibloWire::isKnownType (type) || (LibloWire::takesWord (type) && next >= words.size()))
            {
                ok = false;
                break;
            }

            const auto word = LibloWire::takesWord (type) ? words[next++] : std::string();
            std::string bytes;
            uint32_t bits32 = 0;
            uint64_t bits64 = 0;

            switch (type)
            {
                case 'i': lo_message_add_int32 (message, (int32_t) std::strtol (word.c_str(), nullptr, 10)); break;
                case 'c': lo_message_add_char (message, (char) std::strtol (word.c_str(), nullptr, 10)); break;
                case 'h': lo_message_add_int64 (message, (int64_t) std::strtoll (word.c_str(), nullptr, 10)); break;
                // A word that fails to decode still adds an argument here, but ok is then false
                // and the whole message is freed below, so the partial value never leaves this
                // function.
                case 'f': { ok = LibloWire::hexToBits (word, bits32); float f; std::memcpy (&f, &bits32, 4); lo_message_add_float (message, f); break; }
                case 'm': { ok = LibloWire::hexToBits (word, bits32); uint8_t m[4]; std::memcpy (m, &bits32, 4); lo_message_add_midi (message, m); break; }
                case 'd': { ok = LibloWire::hexToBits (word, bits64); double d; std::memcpy (&d, &bits64, 8); lo_message_add_double (message, d); break; }
                case 't': { ok = LibloWire::hexToBits (word, bits64); lo_message_add_timetag (message, lo_timetag { (uint32_t) (bits64 >> 32), (uint32_t) bits64 }); break; }
                case 's': ok = LibloWire::fromHex (word, bytes); lo_message_add_string (message, bytes.c_str()); break;
                case 'S': ok = LibloWire::fromHex (word, bytes); lo_message_add_symbol (message, bytes.c_str()); break;
                case 'b':
                {
                    ok = LibloWire::fromHex (word, bytes);
                    auto blob = lo_blob_new ((int32_t) bytes.size(), bytes.data());
                    lo_message_add_blob (message, blob);
                    // lo_message_add_blob copies the data into the message, so the blob is still
                    // ours to free.
                    lo_blob_free (blob);
                    break;
                }
                case 'T': lo_message_add_true (message); break;
                case 'F': lo_message_add_false (message); break;
                case 'N': lo_message_add_nil (message); break;
                case 'I': lo_message_add_infinitum (message); break;
                default: ok = false; break;
            }

            if (! ok)
                break;
        }

        // Words left over are refused as well: "i 5 6" has one tag and two values, so next stops
        // one short of the end and the result is null.
        if (! ok || next != words.size())
        {
            lo_message_free (message);
            return nullptr;
        }

        return message;
    }

    // The liblo servers the tests have made, by port, for sending from them.
    std::mutex serversLock;
    // The server threads in serve own these pointers. An entry may be used only under serversLock,
    // since serve removes it under that lock before freeing the server.
    std::map<int, lo_server> servers;

    int receiveMessage (const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* user)
    {
        // Runs on liblo's server thread; user is the Link that serve registered. Returning 0 tells
        // liblo that the message is handled.
        static_cast<Link*> (user)->writeLine ("MSG " + LibloWire::toHex (path, std::strlen (path)) + " " + describe (types, argv, argc));
        return 0;
    }

    void reportError (int number, const char* message, const char* where)
    {
        std::fprintf (stderr, "liblo peer host: liblo error %d: %s (%s)\n", number, message != nullptr ? message : "",
                      where != nullptr ? where : "");
    }

    // Keeps one liblo UDP server alive for as long as its connection lasts. The caller's Link must
    // outlive the server thread, which holds a pointer to it until it is stopped.
    void serve (Link& link)
    {
        // A null port lets liblo pick a free one, which is read back below and reported in the
        // PORT line.
        auto thread = lo_server_thread_new_with_proto (nullptr, LO_UDP, reportError);

        if (thread == nullptr)
        {
            link.writeLine ("ERR no-server");
            return;
        }

        const auto port = lo_server_thread_get_port (thread);
        // Null path and null type string match every message.
        lo_server_thread_add_method (thread, nullptr, nullptr, receiveMessage, &link);

        {
            // Registered before PORT is sent, so a SEND on another connection that names this port
            // already finds the server.
            std::lock_guard<std::mutex> guard (serversLock);
            servers[port] = lo_server_thread_get_server (thread);
        }

        lo_server_thread_start (thread);
        link.writeLine ("PORT " + std::to_string (port));

        std::string line;
        while (link.readLine (line)) {} // until the test lets go of the server

        {
            // Removed first, so no SEND can pick up the server any more. Taking the lock also
            // waits for a send in progress to finish before the server is freed.
            std::lock_guard<std::mutex> guard (serversLock);
            servers.erase (port);
        }

        // Stopping waits for the server thread to end, so no handler uses link after this function
        // returns.
        lo_server_thread_stop (thread);
        lo_server_thread_free (thread);
    }

    // Carries out one request and returns its reply line without the newline. An empty string
    // means the connection ended in mid-request, and handle then closes it without replying.
    std::string answer (Link& link, const std::vector<std::string>& words)
    {
        const auto& verb = words[0];

        // Six words is a message without arguments: SEND, source port, host, port, path and "-"
        // for the types.
        if (verb == "SEND" && words.size() >= 6)
        {
            std::string host, path;

            if (! LibloWire::fromHex (words[2], host) || ! LibloWire::fromHex (words[4], path))
                return "ERR unreadable";

            auto message = buildMessage (words, 5);

            if (message == nullptr)
                return "ERR unreadable-message";

            auto target = lo_address_new (host.c_str(), words[3].c_str());
            int sent = -1;
            {
                // Held during the send, so that serve cannot free the source server while liblo is
                // using it.
                std::lock_guard<std::mutex> guard (serversLock);
                const auto from = servers.find (std::atoi (words[1].c_str()));
                // A source port that is not in the map, such as 0, gives a null server, and liblo
                // then sends from a socket of its own.
                sent = lo_send_message_from (target, from != servers.end() ? from->second : nullptr, path.c_str(), message);
            }
            lo_address_free (target);
            lo_message_free (message);
            return "OK " + std::to_string (sent);
        }

        if (verb == "BUNDLE" && words.size() == 4)
        {
            std::string host;

            if (! LibloWire::fromHex (words[1], host))
                return "ERR unreadable";

            auto bundle = lo_bundle_new (LO_TT_IMMEDIATE);
            const auto count = std::atoi (words[3].c_str());
            bool ok = true;

            for (int i = 0; i < count; ++i)
            {
                std::string line, path;

                if (! link.readLine (line))
                    return {};

                const auto parts = LibloWire::split (line);
                auto message = parts.size() >= 2 && LibloWire::fromHex (parts[0], path) ? buildMessage (parts, 1) : nullptr;

                // An unreadable message spoils the bundle but does not end the loop: the remaining
                // announced lines must still be read, or handle would take them for new requests.
                if (message == nullptr)
                    ok = false;
                else
                    lo_bundle_add_message (bundle, path.c_str(), message);
            }

            int sent = -1;

            if (ok)
            {
                auto target = lo_address_new (host.c_str(), words[2].c_str());
                sent = lo_send_bundle (target, bundle);
                lo_address_free (target);
            }

            // Frees the added messages along with the bundle, which is why the loop does not free
            // them itself.
            lo_bundle_free_recursive (bundle);
            return ok ? "OK " + std::to_string (sent) : "ERR unreadable-message";
        }

        if (verb == "DESERIALISE" && words.size() == 2)
        {
            std::string data;

            if (! LibloWire::fromHex (words[1], data))
                return "ERR unreadable";

            int result = 0;
            auto message = data.empty() ? nullptr : lo_message_deserialise (data.data(), data.size(), &result);

            // Empty data never reaches liblo and leaves result at 0, so it is answered "ERR -1";
            // otherwise liblo's own code is passed on.
            if (message == nullptr)
                return "ERR " + std::to_string (result != 0 ? result : -1);

            // The types and arguments belong to the message, so the text is made before it is
            // freed.
            const auto text = describe (lo_message_get_types (message), lo_message_get_argv (message), lo_message_get_argc (message));
            lo_message_free (message);
            return "OK " + text;
        }

        if (verb == "PATH" && words.size() == 2)
        {
            std::string data;

            if (! LibloWire::fromHex (words[1], data) || data.empty())
                return "ERR";

            const auto* path = lo_get_path (data.data(), (ssize_t) data.size());
            return path != nullptr ? "OK " + LibloWire::toHex (path, std::strlen (path)) : "ERR";
        }

        // Also the answer to a known verb with the wrong number of words.
        return "ERR unknown-request";
    }

    // The programs the tests may run here, by the name they use.
    std::string programNamed (const std::string& name)
    {
        // Only these fixed names lead to a path. Anything else gives an empty string, which run
        // reports without forking.
        if (name == "quorvelDeviceSim")
            return simulatorPath;

        if (name == "oscsend" || name == "oscdump")
            return "/usr/bin/" + name;

        return {};
    }

    // Runs one program for the whole life of the connection. This thread waits for the peer to
    // close while a second thread relays output and the exit code; whichever side ends first makes
    // the other stop.
    void run (Link& link, const std::vector<std::string>& words)
    {
        // The three words are RUN, the name and the argument count. The count itself is not used:
        // the arguments are whatever follows from index 3.
        const auto program = words.size() >= 3 ? programNamed (words[1]) : std::string();

        if (program.empty())
        {
            link.writeLine ("OUT " + LibloWire::toHex ("liblo peer host: no such program to run\n"));
            // 127 is the shell's code for a command not found, and also what the child returns
            // below when execv fails.
            link.writeLine ("EXIT 127");
            return;
        }

        std::vector<std::string> arguments { program };

        for (size_t i = 3; i < words.size(); ++i)
        {
            std::string argument;
            LibloWire::fromHex (words[i], argument);
            arguments.push_back (argument);
        }

        // Made before the fork: the child of a process with threads may only exec.
        std::vector<char*> argv;

        // These pointers lead into the strings of arguments, so that vector must not change from
        // here until the exec.
        for (auto& argument : arguments)
            argv.push_back (argument.data());

        argv.push_back (nullptr);
        int output[2];

        if (pipe (output) != 0)
        {
            link.writeLine ("EXIT 1");
            return;
        }

        const auto child = fork();

        if (child == 0)
        {
            // Puts the child at the head of its own process group, so that kill with -child also
            // reaches processes it has started.
            setpgid (0, 0);
            // Standard output and standard error share the one pipe, so the peer gets both as OUT
            // lines.
            dup2 (output[1], 1);
            dup2 (output[1], 2);
            close (output[0]);
            close (output[1]);
            execv (argv[0], argv.data());
            // Unlike exit, _exit neither runs exit handlers nor flushes stdio buffers copied from
            // the parent.
            _exit (127);
        }

        // The parent must give up its write end, or the relay's read would never see the end of
        // the output.
        close (output[1]);
        std::atomic<bool> ended { false };

        // The simulator's output and end go to the stand-in.
        std::thread relay ([&]
        {
            char buffer[4096];
            ssize_t n;

            // Ends when the last write end of the pipe is closed, so every OUT line is sent before
            // EXIT.
            while ((n = read (output[0], buffer, sizeof (buffer))) > 0)
                link.writeLine ("OUT " + LibloWire::toHex (buffer, (size_t) n));

            close (output[0]);
            int status = 0;
            waitpid (child, &status, 0);
            ended = true;
            // A program killed by a signal is reported as the shell does: SIGKILL is 9, giving
            // "EXIT 137". A normal exit with 3 gives "EXIT 3".
            link.writeLine ("EXIT " + std::to_string (WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status)));
            // Releases the readLine loop below, which would otherwise wait until the peer closed
            // the connection.
            link.shutdownBoth();
        });

        // The stand-in letting go (ended, or killed by its test) stops the simulator.
        std::string line;
        // Lines received here are discarded; only the end of the connection matters.
        while (link.readLine (line)) {}

        if (! ended)
            kill (-child, SIGKILL);

        // The relay uses link, output, child and ended by reference, so it must finish before they
        // go out of scope.
        relay.join();
    }

    // Serves one connection on its own thread. The first line fixes its kind: SERVE and RUN keep
    // the connection to themselves, anything else is the first of a series of requests.
    void handle (int fd)
    {
        Link link (fd);
        std::string line;

        if (! link.readLine (line))
            return;

        auto words = LibloWire::split (line);

        // split returns at least one word even for an empty line, so words[0] exists.
        if (words[0] == "SERVE")
        {
            serve (link);
            return;
        }

        if (words[0] == "RUN")
        {
            run (link, words);
            return;
        }

        // The first line has already been read, so it is answered before the next one is awaited.
        do
        {
            words = LibloWire::split (line);
            const auto reply = answer (link, words);

            if (reply.empty() || ! link.writeLine (reply))
                return;
        } while (link.readLine (line));
    }
} // namespace

int main (int argc, char** argv)
{
    std::string portFile;

    // Options come in pairs. An option without a value at the end, or an unknown one, is skipped,
    // and a missing required one is caught below.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];

        if (option == "--simulator")
            simulatorPath = argv[i + 1];
        else if (option == "--port-file")
            portFile = argv[i + 1];
    }

    if (simulatorPath.empty() || portFile.empty())
    {
        std::fprintf (stderr, "usage: qcLibloPeerHost --simulator PATH --port-file FILE\n");
        return 2;
    }

    std::signal (SIGPIPE, SIG_IGN);
    const auto listener = socket (AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and the kernel picks a free one; getsockname then writes
    // the real port back into address.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    if (listener < 0 || bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || listen (listener, 64) != 0 || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        std::perror ("liblo peer host: cannot listen on loopback");
        return 1;
    }

    {
        // The temporary stream is closed at the end of this statement, so the port is written out
        // before the rename. A test waiting for portFile therefore never sees it empty or half
        // written.
        std::ofstream (portFile + ".part") << ntohs (address.sin_port) << "\n";
        std::rename ((portFile + ".part").c_str(), portFile.c_str());
    }

    for (;;)
    {
        const auto fd = accept (listener, nullptr, nullptr);

        if (fd < 0)
            continue;

        const int on = 1;
        // Replies are short lines that the peer waits for, so they are sent at once instead of
        // being held back to be merged.
        setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));
        // fd is copied into the thread, where the Link in handle takes ownership and closes it.
        std::thread ([fd] { handle (fd); }).detach();
    }
}
