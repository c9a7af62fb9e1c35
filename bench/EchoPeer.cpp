// The reference for bench/echo_latency.sh: a minimal liblo peer that does what
// quorvelControl does with a changed live value, without a GUI: it sends every
// "/quorvel/DenoiserStrength" float it receives straight back to the device
// port on 127.0.0.1. Stops after the given seconds.
//
// Usage: qcEchoPeer [--device-port 9003] [--seconds 120]
// Prints "peer: port N" once it listens (on a port the system chose).

#include <lo/lo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    struct Peer
    {
        lo_address device = nullptr;
        unsigned long echoed = 0;
    };

    int echoDenoiser (const char* path, const char*, lo_arg** argv, int, lo_message message, void* user)
    {
        auto& peer = *static_cast<Peer*> (user);

        // Only the device on this machine is answered.
        const auto* host = lo_address_get_hostname (lo_message_get_source (message));

        if (host == nullptr || std::strcmp (host, "127.0.0.1") != 0)
            return 0;

        lo_send (peer.device, path, "f", argv[0]->f);
        ++peer.echoed;
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    int devicePort = 9003;
    int seconds = 120;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--device-port") == 0)
            devicePort = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atoi (argv[i + 1]);
    }

    if (devicePort <= 0 || devicePort > 65535 || seconds <= 0)
    {
        std::fprintf (stderr, "Usage: qcEchoPeer [--device-port N] [--seconds S]\n");
        return 2;
    }

    auto server = lo_server_new_with_proto (nullptr, LO_UDP, nullptr);

    if (server == nullptr)
    {
        std::fprintf (stderr, "qcEchoPeer: cannot open a UDP port\n");
        return 1;
    }

    Peer peer;
    peer.device = lo_address_new ("127.0.0.1", std::to_string (devicePort).c_str());
    lo_server_add_method (server, "/quorvel/DenoiserStrength", "f", echoDenoiser, &peer);

    std::printf ("peer: port %d\n", lo_server_get_port (server));
    std::fflush (stdout);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);

    while (std::chrono::steady_clock::now() < until)
        lo_server_recv_noblock (server, 100);

    std::printf ("peer: echoed %lu\n", peer.echoed);
    lo_address_free (peer.device);
    lo_server_free (server);
    return 0;
}
