// liblo's calls that the tests make, for the Windows build of the tests: each
// is carried out by the real liblo in a Linux process on this machine
// (LibloPeerHost), reached over TCP on loopback at the port named by the
// environment's QC_LIBLO_PEER_HOST. Messages are kept here as type tags and
// argument words (LibloWire.h); liblo alone encodes, sends, receives and
// decodes them, so the tests' outside peer stays independent of JUCE's OSC.

#include "LibloLink.h"
#include "LibloWire.h"

#include <lo/lo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    // Holds a message in two forms. types and words are the text that goes to the host; argv is
    // the decoded form that handlers and the getters read. add fills the first, and decode fills
    // both.
    struct Message
    {
        std::string types;
        std::vector<std::string> words;

        // Decoded arguments, laid out as liblo's lo_arg, for handlers and getters.
        std::vector<std::unique_ptr<lo_arg[]>> storage;
        // Points into storage, whose arrays are on the heap and so stay put while the vector
        // grows.
        std::vector<lo_arg*> argv;

        void add (char type, std::string word)
        {
            types += type;

            if (LibloWire::takesWord (type))
                words.push_back (std::move (word));
        }

        std::string encode (const std::string& path) const
        {
            // The fields are parted by spaces, so an empty type list is written as "-" to keep its
            // place. An int32 of 5 gives the path in hex, then i, then 5.
            auto line = LibloWire::toHex (path) + " " + (types.empty() ? std::string ("-") : types);

            for (const auto& word : words)
                line += " " + word;

            return line;
        }

        // From "TYPES ARGS..." words (starting at first); builds argv.
        bool decode (const std::vector<std::string>& all, size_t first)
        {
            if (all.size() <= first)
                return false;

            types = all[first] == "-" ? std::string() : all[first];
            words.assign (all.begin() + (long) first + 1, all.end());
            storage.clear();
            argv.clear();
            size_t next = 0;

            for (auto type : types)
            {
                std::string bytes;
                size_t size = sizeof (lo_arg);
                std::string word;

                if (LibloWire::takesWord (type))
                {
                    if (next >= words.size())
                        return false;

                    word = words[next++];

                    if (type == 's' || type == 'S' || type == 'b')
                    {
                        if (! LibloWire::fromHex (word, bytes))
                            return false;

                        // Room for either layout: a blob needs its 32-bit length before the bytes,
                        // a string a zero after them.
                        size = sizeof (int32_t) + bytes.size() + 1;
                    }
                }

                // Rounds up to whole lo_arg elements, which also keeps the slot aligned. If lo_arg
                // has 8 bytes, a string of 10 characters needs 4 + 10 + 1 = 15 bytes, and (15 + 7)
                // / 8 gives 2 elements. make_unique zeroes them.
                auto slot = std::make_unique<lo_arg[]> ((size + sizeof (lo_arg) - 1) / sizeof (lo_arg));
                auto* arg = slot.get();

                switch (type)
                {
                    case 'i': arg->i = (int32_t) std::strtol (word.c_str(), nullptr, 10); break;
                    case 'c': arg->i = (int32_t) std::strtol (word.c_str(), nullptr, 10); break;
                    case 'h': arg->h = (int64_t) std::strtoll (word.c_str(), nullptr, 10); break;
                    // The float travels as its bit pattern, so no rounding through decimal text
                    // can change it.
                    case 'f': { uint32_t bits = 0; if (! LibloWire::hexToBits (word, bits)) return false; std::memcpy (&arg->f, &bits, 4); break; }
                    case 'm': { uint32_t bits = 0; if (! LibloWire::hexToBits (word, bits)) return false; std::memcpy (arg->m, &bits, 4); break; }
                    case 'd': { uint64_t bits = 0; if (! LibloWire::hexToBits (word, bits)) return false; std::memcpy (&arg->d, &bits, 8); break; }
                    // The high half is the seconds and the low half the fraction:
                    // 0x0000000180000000 gives sec 1 and frac 0x80000000, which is half a second.
                    case 't': { uint64_t bits = 0; if (! LibloWire::hexToBits (word, bits)) return false; arg->t.sec = (uint32_t) (bits >> 32); arg->t.frac = (uint32_t) bits; break; }
                    case 's':
                    case 'S': std::memcpy (&arg->s, bytes.c_str(), bytes.size() + 1); break;
                    case 'b': arg->blob.size = (int32_t) bytes.size(); std::memcpy (&arg->blob.data, bytes.data(), bytes.size()); break;
                    default: break; // T F N I carry no value
                }

                argv.push_back (arg);
                storage.push_back (std::move (slot));
            }

            // Words left over mean that types and arguments disagree: "i" with two words is
            // refused here, and "ii" with one word already in the loop.
            return next == words.size();
        }
    };

    struct Address
    {
        std::string host;
        std::string port;
    };

    struct Bundle
    {
        // Plain pointers to the caller's messages; lo_bundle_free_recursive deletes them.
        std::vector<std::pair<std::string, Message*>> messages;
    };

    // Guards commandConnection and keeps each request together with its reply when several threads
    // ask.
    std::mutex commandLock;
    std::unique_ptr<LibloLink::Connection> commandConnection;

    // One request on the process's command connection; the reply's words, or
    // none when the host could not be asked.
    std::vector<std::string> ask (const std::string& request)
    {
        std::lock_guard<std::mutex> guard (commandLock);

        // The second attempt covers a connection that had died since the last request: the first
        // fails, the connection is dropped and a new one is opened.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (commandConnection == nullptr || ! commandConnection->isOpen())
                commandConnection = LibloLink::connectToHost();

            std::string reply;

            if (commandConnection != nullptr && commandConnection->writeLine (request) && commandConnection->readLine (reply))
                return LibloWire::split (reply);

            commandConnection.reset();
        }

        std::fprintf (stderr, "liblo over loopback: no answer from the liblo peer host\n");
        return {};
    }

    int sentBytes (const std::vector<std::string>& reply)
    {
        // The reply "OK 24" gives 24; a reply of another shape, including the empty one of a
        // failed ask, gives -1, liblo's sign of failure.
        return reply.size() == 2 && reply[0] == "OK" ? std::atoi (reply[1].c_str()) : -1;
    }

    // Has a connection of its own, since the host sends MSG lines unasked and these would mix with
    // the replies on the command connection. The reader thread runs read from
    // lo_server_thread_start until the connection ends, at the latest in lo_server_thread_stop.
    struct ServerThread
    {
        std::unique_ptr<LibloLink::Connection> connection;
        int port = 0;
        lo_method_handler handler = nullptr;
        void* user = nullptr;
        std::thread reader;
        std::atomic<bool> running { false };

        void read()
        {
            std::string line;

            while (connection->readLine (line))
            {
                const auto words = LibloWire::split (line);
                std::string path;
                Message message;

                // A line needs at least MSG, the path and the types. One that cannot be read is
                // reported and skipped, so the server goes on with the next.
                if (words.size() < 3 || words[0] != "MSG" || ! LibloWire::fromHex (words[1], path) || ! message.decode (words, 2))
                {
                    std::fprintf (stderr, "liblo over loopback: unreadable line from the host: %s\n", line.c_str());
                    continue;
                }

                // Runs on the reader thread. The path, types and arguments die at the end of this
                // pass, so a handler must copy what it wants to keep.
                if (handler != nullptr)
                    handler (path.c_str(), message.types.c_str(), message.argv.data(), (int) message.argv.size(), &message, user);
            }
        }
    };
} // namespace

extern "C" {

lo_address lo_address_new (const char* host, const char* port)
{
    return new Address { host != nullptr ? host : "127.0.0.1", port != nullptr ? port : "" };
}

void lo_address_free (lo_address a)
{
    delete static_cast<Address*> (a);
}

lo_blob lo_blob_new (int32_t size, const void* data)
{
    return new std::string (static_cast<const char*> (data), (size_t) size);
}

void lo_blob_free (lo_blob b)
{
    delete static_cast<std::string*> (b);
}

lo_message lo_message_new (void)
{
    return new Message();
}

void lo_message_free (lo_message m)
{
    delete static_cast<Message*> (m);
}

int lo_message_add_int32 (lo_message m, int32_t a)
{
    static_cast<Message*> (m)->add ('i', std::to_string (a));
    return 0;
}

int lo_message_add_float (lo_message m, float a)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &a, 4);
    static_cast<Message*> (m)->add ('f', LibloWire::bitsToHex (bits));
    return 0;
}

int lo_message_add_string (lo_message m, const char* a)
{
    static_cast<Message*> (m)->add ('s', LibloWire::toHex (a, std::strlen (a)));
    return 0;
}

int lo_message_add_blob (lo_message m, lo_blob a)
{
    // The bytes are written into the message as hex, so the blob may be freed before the message
    // is sent.
    static_cast<Message*> (m)->add ('b', LibloWire::toHex (*static_cast<std::string*> (a)));
    return 0;
}

lo_message lo_message_deserialise (void* data, size_t size, int* result)
{
    // The reply to this request has no path, so decode starts at word 1, right after OK.
    const auto reply = ask ("DESERIALISE " + LibloWire::toHex (data, size));
    auto message = std::make_unique<Message>();

    if (reply.size() >= 2 && reply[0] == "OK" && message->decode (reply, 1))
    {
        if (result != nullptr)
            *result = 0;

        return message.release();
    }

    // Passes on the host's code when there is one; no answer or an unreadable one gives -1.
    if (result != nullptr)
        *result = reply.size() == 2 && reply[0] == "ERR" ? std::atoi (reply[1].c_str()) : -1;

    return nullptr;
}

char* lo_message_get_types (lo_message m)
{
    return const_cast<char*> (static_cast<Message*> (m)->types.c_str());
}

int lo_message_get_argc (lo_message m)
{
    return (int) static_cast<Message*> (m)->argv.size();
}

lo_arg** lo_message_get_argv (lo_message m)
{
    return static_cast<Message*> (m)->argv.data();
}

char* lo_get_path (void* data, ptrdiff_t size)
{
    const auto reply = ask ("PATH " + LibloWire::toHex (data, size > 0 ? (size_t) size : 0));
    // liblo gives the path where it lies in the data, once it has found it valid.
    return reply.size() == 2 && reply[0] == "OK" ? static_cast<char*> (data) : nullptr;
}

lo_bundle lo_bundle_new (lo_timetag)
{
    return new Bundle();
}

int lo_bundle_add_message (lo_bundle b, const char* path, lo_message m)
{
    // Keeps the pointer, not a copy. The message is encoded only in lo_send_bundle, so it must
    // live until then.
    static_cast<Bundle*> (b)->messages.emplace_back (path, static_cast<Message*> (m));
    return 0;
}

void lo_bundle_free_recursive (lo_bundle b)
{
    auto* bundle = static_cast<Bundle*> (b);

    for (auto& entry : bundle->messages)
        delete entry.second;

    delete bundle;
}

int lo_send_message_from (lo_address targ, lo_server serv, const char* path, lo_message msg)
{
    const auto* to = static_cast<Address*> (targ);
    // lo_server_thread_get_server returns the ServerThread itself, which is why a lo_server can be
    // cast to it. Port 0 stands for no server.
    const auto fromPort = serv != nullptr ? static_cast<ServerThread*> (serv)->port : 0;
    return sentBytes (ask ("SEND " + std::to_string (fromPort) + " " + LibloWire::toHex (to->host) + " " + to->port + " "
                           + static_cast<Message*> (msg)->encode (path)));
}

int lo_send_bundle (lo_address targ, lo_bundle b)
{
    const auto* to = static_cast<Address*> (targ);
    const auto* bundle = static_cast<Bundle*> (b);
    // The count tells the host how many lines follow this one. Two messages make a request of
    // three lines, which ask sends under one lock and which brings one reply.
    auto request = "BUNDLE " + LibloWire::toHex (to->host) + " " + to->port + " " + std::to_string (bundle->messages.size());

    for (const auto& entry : bundle->messages)
        request += "\n" + entry.second->encode (entry.first);

    return sentBytes (ask (request));
}

lo_server_thread lo_server_thread_new_with_proto (const char* port, int proto, lo_err_handler)
{
    if (port != nullptr || proto != LO_UDP)
        return nullptr; // the tests ask for a UDP server on any free port

    auto server = std::make_unique<ServerThread>();
    server->connection = LibloLink::connectToHost();
    std::string reply;

    if (server->connection == nullptr || ! server->connection->writeLine ("SERVE") || ! server->connection->readLine (reply))
        return nullptr;

    const auto words = LibloWire::split (reply);

    if (words.size() != 2 || words[0] != "PORT")
        return nullptr;

    server->port = std::atoi (words[1].c_str());
    return server.release();
}

lo_method lo_server_thread_add_method (lo_server_thread st, const char* path, const char* typespec,
                                       lo_method_handler h, const void* user_data)
{
    if (path != nullptr || typespec != nullptr)
        return nullptr; // only the catch-all method is carried over

    auto* server = static_cast<ServerThread*> (st);
    // read uses handler and user without a lock, so the method must be added before
    // lo_server_thread_start.
    server->handler = h;
    server->user = const_cast<void*> (user_data);
    return server;
}

int lo_server_thread_start (lo_server_thread st)
{
    auto* server = static_cast<ServerThread*> (st);

    // A second start does nothing; assigning to reader while its thread is joinable would end the
    // program.
    if (server->running.exchange (true))
        return 0;

    server->reader = std::thread ([server] { server->read(); });
    return 0;
}

int lo_server_thread_stop (lo_server_thread st)
{
    auto* server = static_cast<ServerThread*> (st);

    if (! server->running.exchange (false))
        return 0;

    // Has to come before join, which would otherwise wait for as long as readLine blocks. The
    // handler must not call this function, as a thread cannot join itself.
    server->connection->shutdown(); // the host frees the server; the reader sees the end
    server->reader.join();
    return 0;
}

int lo_server_thread_get_port (lo_server_thread st)
{
    return static_cast<ServerThread*> (st)->port;
}

lo_server lo_server_thread_get_server (lo_server_thread st)
{
    return st;
}

void lo_server_thread_free (lo_server_thread st)
{
    // Does nothing if the server was never started or is already stopped. Without it a started
    // thread would still be joinable when deleted, which ends the program.
    lo_server_thread_stop (st);
    delete static_cast<ServerThread*> (st);
}

} // extern "C"
