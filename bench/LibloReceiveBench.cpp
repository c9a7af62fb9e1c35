// The reference for bench/osc_receive.sh: a minimal liblo server counting the
// same flood from the device simulator, with the same receive buffer as
// OSCInterface asks for.
//
// Usage: qcLibloReceiveBench --computer-port P --control-port C --seconds S

#include <lo/lo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__linux__)
 #include <sys/socket.h>
#endif

namespace
{
    // Reads the status file afresh on each call. strtol skips the blanks after "VmRSS:" and stops
    // at the unit. Gives -1 off Linux or when the line is missing.
    long residentKiB()
    {
#if defined(__linux__)
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.compare (0, 6, "VmRSS:") == 0)
                return std::strtol (line.c_str() + 6, nullptr, 10);
#endif
        return -1;
    }

    int countMessage (const char*, const char*, lo_arg**, int, lo_message, void* user)
    {
        ++*static_cast<unsigned long long*> (user);
        return 0;
    }

    // Gives 0 for a name that is missing or has no value after it, which main refuses along with
    // other values that are not positive.
    int argumentAfter (int argc, char** argv, const char* name)
    {
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp (argv[i], name) == 0)
                return std::atoi (argv[i + 1]);

        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    const auto computerPort = argumentAfter (argc, argv, "--computer-port");
    const auto controlPort = argumentAfter (argc, argv, "--control-port");
    const auto seconds = argumentAfter (argc, argv, "--seconds");

    if (computerPort <= 0 || controlPort <= 0 || seconds <= 0)
    {
        std::fprintf (stderr, "Usage: qcLibloReceiveBench --computer-port P --control-port C --seconds S\n");
        return 2;
    }

    auto server = lo_server_new_with_proto (std::to_string (computerPort).c_str(), LO_UDP, nullptr);

    if (server == nullptr)
    {
        std::fprintf (stderr, "qcLibloReceiveBench: cannot bind port %d\n", computerPort);
        return 1;
    }

#if defined(__linux__)
    // Only a request: Linux caps it at net.core.rmem_max.
    int bytes = 4 * 1024 * 1024;
    setsockopt (lo_server_get_socket_fd (server), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof (bytes));
#endif

    unsigned long long received = 0;
    // A null path and a null type string match every message; the handler adds to received through
    // the user pointer.
    lo_server_add_method (server, nullptr, nullptr, countMessage, &received);

    auto control = lo_address_new ("127.0.0.1", std::to_string (controlPort).c_str());
    // Sent after the port is bound and the handler is in place, so the flood finds a server ready
    // from its first message.
    lo_send (control, "/sim/command", "s", ("flood-for " + std::to_string (seconds)).c_str());
    lo_address_free (control);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::string rss;
    unsigned long long atEnd = 0;

    // With 5 seconds there are 6 rounds: the first 5 each add a memory sample, round 5 also fixes
    // atEnd, and round 6 lets late messages still count in received.
    for (int second = 1; second <= seconds + 1; ++second)
    {
        while (Clock::now() < start + std::chrono::seconds (second))
            lo_server_recv_noblock (server, 20);

        if (second <= seconds)
            rss += (rss.empty() ? "" : " ") + std::to_string (residentKiB());

        if (second == seconds)
            atEnd = received;
    }

    std::printf ("received %llu\n", received);
    // Uses atEnd so that messages drained in the extra second do not raise the rate.
    std::printf ("received_per_second %.0f\n", static_cast<double> (atEnd) / seconds);
    std::printf ("rss_kib %s\n", rss.c_str());

    lo_server_free (server);
    return received > 0 ? 0 : 1;
}
