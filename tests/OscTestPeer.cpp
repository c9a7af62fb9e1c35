/*
 * Runs a liblo server thread that stores incoming messages behind a lock, while the test polls
 * copies of them. The waiting methods differ in whether they run JUCE's message loop between
 * polls, which decides if the program's timers and callbacks can act meanwhile. The senders each
 * build a message and hand it to sendMessage(), which sends it from the server's socket and frees
 * it. The port helpers let the system choose a port, release it and have the caller bind it,
 * trying again if that fails.
 */
#include "OscTestPeer.h"

#include "link/OSCInterface.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <lo/lo.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <fcntl.h>
#endif

// State shared by liblo's thread and the test's. The lock guards only the messages, since thread
// and port are set before the server starts. liblo keeps a pointer to this object, so it must stay
// at one address until the server is stopped.
struct OscTestPeer::Impl
{
    lo_server_thread thread = nullptr;
    int port = 0;
    mutable std::mutex lock;
    std::vector<Message> messages;

    // Runs on liblo's thread. The message is complete before the lock is taken, so a test reading
    // the list is held up only for the push. Returning 0 tells liblo that the message was dealt
    // with.
    static int handler (const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* user)
    {
        auto* self = static_cast<Impl*> (user);
        Message m;
        m.address = juce::String::fromUTF8 (path);
        m.types = juce::String (types != nullptr ? types : "");

        for (int i = 0; i < argc; ++i)
        {
            // Unlisted types still take a place, so args stays in step with the type tags: "ibf"
            // gives an int, a void and a double.
            switch (types[i])
            {
                case 'i': m.args.add (argv[i]->i); break;
                case 'f': m.args.add ((double) argv[i]->f); break;
                // The string's characters lie in the argument itself and s is the first of them,
                // hence the address.
                case 's': m.args.add (juce::String::fromUTF8 (&argv[i]->s)); break;
                default: m.args.add (juce::var()); break;
            }
        }

        std::lock_guard<std::mutex> guard (self->lock);
        self->messages.push_back (std::move (m));
        return 0;
    }

    lo_address target (int toPort) const
    {
        return lo_address_new ("127.0.0.1", juce::String (toPort).toRawUTF8());
    }

    // Takes over the message and frees it even when sending fails, so callers must not use it
    // afterwards. Sending from the server's socket makes getPort() the source port the receiver
    // sees.
    bool sendMessage (int toPort, const juce::String& address, lo_message message)
    {
        auto to = target (toPort);
        const auto result = lo_send_message_from (to, lo_server_thread_get_server (thread), address.toRawUTF8(), message);
        lo_address_free (to);
        lo_message_free (message);
        return result >= 0;
    }
};

OscTestPeer::OscTestPeer()
    : impl (std::make_unique<Impl>())
{
    // With a null port liblo picks an unused one, so the number has to be read back from the
    // server.
    impl->thread = lo_server_thread_new_with_proto (nullptr, LO_UDP, nullptr);
    jassert (impl->thread != nullptr);
    impl->port = lo_server_thread_get_port (impl->thread);
    // A null path and null types match every message. The handler is in place before the thread
    // starts, so no early message goes unrecorded.
    lo_server_thread_add_method (impl->thread, nullptr, nullptr, &Impl::handler, impl.get());
    lo_server_thread_start (impl->thread);
}

OscTestPeer::~OscTestPeer()
{
    // Stopping waits for the thread to finish, so the handler can no longer reach impl when it is
    // destroyed.
    lo_server_thread_stop (impl->thread);
    lo_server_thread_free (impl->thread);
}

int OscTestPeer::getPort() const { return impl->port; }

std::vector<OscTestPeer::Message> OscTestPeer::getMessages() const
{
    // The copy lets the caller go through the messages without the lock while more arrive.
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->messages;
}

void OscTestPeer::clear()
{
    std::lock_guard<std::mutex> guard (impl->lock);
    impl->messages.clear();
}

bool OscTestPeer::waitForMessages (size_t count, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    for (;;)
    {
        // Counts everything since the last clear(), not just what arrives during this call.
        // Checked before the deadline, so messages already there are enough even with a timeout of
        // 0.
        if (getMessages().size() >= count)
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

bool OscTestPeer::flush (juce::OSCSender& sender, int timeoutMilliseconds)
{
    // Each call gets its own number, so a marker arriving late from a call that timed out cannot
    // satisfy this one. Such a late marker does stay among the messages.
    static int markers = 0;
    const auto marker = "/test/flush" + juce::String (++markers);

    if (! sender.send (juce::OSCMessage { juce::OSCAddressPattern (marker) }))
        return false;

    auto arrived = [&]
    {
        // One lock covers both search and removal, because a push from the server thread in
        // between could invalidate the iterator.
        std::lock_guard<std::mutex> guard (impl->lock);
        auto& messages = impl->messages;
        const auto found = std::find_if (messages.begin(), messages.end(), [&] (const Message& m) { return m.address == marker; });

        if (found == messages.end())
            return false;

        messages.erase (found);
        return true;
    };

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! arrived())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

bool OscTestPeer::waitForMessagesWithoutLoop (size_t count, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (getMessages().size() < count)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

std::vector<OscTestPeer::Message> OscTestPeer::collectFor (int milliseconds)
{
    // With 3 messages stored before and 2 arriving meanwhile, the last 2 are returned. Nothing run
    // by the loop may call clear(), or this position could lie past the end.
    const auto before = getMessages().size();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    auto all = getMessages();
    return { all.begin() + (std::ptrdiff_t) before, all.end() };
}

bool OscTestPeer::sendInt (int port, const juce::String& address, int value)
{
    auto m = lo_message_new();
    lo_message_add_int32 (m, value);
    return impl->sendMessage (port, address, m);
}

bool OscTestPeer::sendFloat (int port, const juce::String& address, float value)
{
    auto m = lo_message_new();
    lo_message_add_float (m, value);
    return impl->sendMessage (port, address, m);
}

bool OscTestPeer::sendString (int port, const juce::String& address, const juce::String& value)
{
    auto m = lo_message_new();
    lo_message_add_string (m, value.toRawUTF8());
    return impl->sendMessage (port, address, m);
}

bool OscTestPeer::sendArguments (int port, const juce::String& address, const juce::Array<juce::var>& arguments)
{
    auto m = lo_message_new();

    for (const auto& a : arguments)
    {
        // Only a plain int var counts as an int: a bool or a 64-bit integer goes out as text.
        if (a.isInt())
            lo_message_add_int32 (m, (int) a);
        else if (a.isDouble())
            lo_message_add_float (m, (float) (double) a);
        else
            lo_message_add_string (m, a.toString().toRawUTF8());
    }

    return impl->sendMessage (port, address, m);
}

bool OscTestPeer::sendNoArgs (int port, const juce::String& address)
{
    return impl->sendMessage (port, address, lo_message_new());
}

bool OscTestPeer::sendBlob (int port, const juce::String& address, const void* data, int size)
{
    auto blob = lo_blob_new (size, data);
    auto m = lo_message_new();
    lo_message_add_blob (m, blob);
    const auto ok = impl->sendMessage (port, address, m);
    // The message holds its own copy of the bytes, so the blob still has to be freed here.
    lo_blob_free (blob);
    return ok;
}

juce::String OscTestPeer::describe (const Message& m)
{
    // The space after the address is there even without type tags, so "/a" with no arguments reads
    // "/a " in an assertion.
    juce::String text = m.address + " " + m.types;

    for (const auto& arg : m.args)
        text << " " << arg.toString();

    return text;
}

namespace TestHelpers
{
    ReservedUdpPort::ReservedUdpPort()
        : socket (std::make_unique<juce::DatagramSocket> (false))
    {
        // JUCE marks sockets reusable, and the system may then give two reusable
        // sockets the same port: two tests would hold one "reserved" port.
        socket->setEnablePortReuse (false);

        if (! socket->bindToPort (0))
            return;

        port = socket->getBoundPort();

        // A child process (the simulator) would otherwise keep the port bound after release().
        const auto handle = socket->getRawSocketHandle();
       #if JUCE_WINDOWS
        SetHandleInformation ((HANDLE) (juce::pointer_sized_int) handle, HANDLE_FLAG_INHERIT, 0);
       #else
        // Adds the flag to those already set instead of replacing them.
        fcntl (handle, F_SETFD, fcntl (handle, F_GETFD) | FD_CLOEXEC);
       #endif
    }

    int offerFreePorts (const std::function<bool (int port)>& bind)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            ReservedUdpPort reserved;
            const auto port = reserved.get();
            // Must come before bind, which could not have the port while this socket holds it.
            // Another process can step in between the two, so each attempt reserves a new port.
            reserved.release();

            if (bind (port))
                return port;
        }

        return 0;
    }

    int connectReceiverOnFreePort (OSCInterface& osc, const juce::String& computerIp)
    {
        // Keeps the result of the last attempt. An error other than a failed receiver connection
        // ends the offers at once, and the check at the end turns it into 0.
        auto code = SUCCESS;
        const auto port = offerFreePorts ([&] (int offered)
        {
            code = osc.connectReceiver (computerIp, offered);
            return code != OSC_RECEIVER_CONNECT_FAILED;
        });

        return code == SUCCESS ? port : 0;
    }
} // namespace TestHelpers
