// Plays the quorvel for the echo latency benchmark (bench/echo_latency.sh):
// listens on the device port of 127.0.0.1, learns the computer's address from
// "OscHostIpAddress", answers state requests, and once the program is linked
// sends a new "DenoiserStrength" value at a time and times how long the echo
// takes to come back. With --peer-port it alternates, sample by sample, between
// the program and a minimal liblo echo peer (qcEchoPeer), so both are measured
// under the same conditions in the same run. Prints key value lines.
//
// Usage: qcEchoLatencyDevice [--device-port 9003] [--computer-port 9005]
//            [--peer-port P] [--samples 1000] [--pace-ms 10]
//            [--settle-ms 2500] [--connect-timeout-s 60]

#include "UdpSocket.h"

#include <lo/lo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    const char* const prefix = "/quorvel/";

    struct Options
    {
        int devicePort = 9003;
        int computerPort = 9005;
        int peerPort = 0;
        int samples = 1000;
        int paceMs = 10;
        int settleMs = 2500;
        int connectTimeoutS = 60;
        // No command-line option sets this; a sample whose echo has not come by then is counted as
        // lost.
        int sampleTimeoutMs = 1000;
    };

    // Takes the arguments as name and value pairs and fails on an unknown name or a name without a
    // value. When a name is repeated, the last value stands.
    bool parse (int argc, char** argv, Options& options)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string name = argv[i];

            if (i + 1 >= argc)
                return false;

            // atoi gives 0 for text that is not a number. The check at the end refuses 0 for the
            // device and computer ports, the samples and the connect timeout, but accepts it for
            // the peer port, the pace and the settling time.
            const auto value = std::atoi (argv[++i]);

            if (name == "--device-port") options.devicePort = value;
            else if (name == "--computer-port") options.computerPort = value;
            else if (name == "--peer-port") options.peerPort = value;
            else if (name == "--samples") options.samples = value;
            else if (name == "--pace-ms") options.paceMs = value;
            else if (name == "--settle-ms") options.settleMs = value;
            else if (name == "--connect-timeout-s") options.connectTimeoutS = value;
            else return false;
        }

        return options.devicePort > 0 && options.computerPort > 0 && options.peerPort >= 0
            && options.samples > 0 && options.paceMs >= 0 && options.settleMs >= 0 && options.connectTimeoutS > 0;
    }

    // One datagram reduced to its address and first argument. A type of 0 means there was no
    // argument, or that the datagram was not OSC, in which case the address is empty too.
    struct Incoming
    {
        std::string address;
        char type = 0;
        float number = 0.0f;
        std::string text;
    };

    // main calls serve and answerPendingRequest in turn. serve takes datagrams in and only notes
    // state requests; the answers go out from answerPendingRequest, so none is sent while serve
    // waits for a timed echo.
    class Device
    {
    public:
        explicit Device (const Options& o) : options (o) {}

        bool open()
        {
            std::string error;

            if (! socket.bind ("127.0.0.1", options.devicePort, error))
            {
                std::fprintf (stderr, "qcEchoLatencyDevice: device port %d: %s\n", options.devicePort, error.c_str());
                return false;
            }

            return true;
        }

        // Handles what arrives for up to the given time; returns early when
        // the wanted echo arrives (then its arrival time is in echoAt).
        bool serve (int milliseconds, const float* wantedEcho = nullptr)
        {
            const auto until = Clock::now() + std::chrono::milliseconds (milliseconds);

            for (;;)
            {
                Incoming message;
                std::string from;

                // Empties the socket before looking at the clock, so even serve (0) handles what
                // is already waiting. A datagram that is not OSC comes back with an empty address
                // and passes through handle without effect.
                while (receive (message, from))
                {
                    if (from != "127.0.0.1")
                        continue; // the program is the only sender this device answers

                    // Exact comparison works because the value travels as a 32-bit OSC float and
                    // an echo carries the same bits. A late echo of the sample before has another
                    // value, so it is not taken for this one.
                    if (wantedEcho != nullptr && message.address == std::string (prefix) + "DenoiserStrength"
                        && message.type == 'f' && message.number == *wantedEcho)
                    {
                        echoAt = arrivedAt;
                        return true;
                    }

                    handle (message);
                }

                // The cast drops fractions: 4.7 ms left becomes 4 and the wait below asks for 5,
                // while 0.7 ms left becomes 0 and ends the call.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - Clock::now()).count();

                if (left <= 0)
                    return false;

                const UdpSocket* sockets[] = { &socket };
                UdpSocket::waitForAny (sockets, 1, static_cast<int> (left) + 1);
            }
        }

        // Sends one answer however many requests came since the last one. A request that arrives
        // before the computer's address is known stays due until a later call finds the address.
        void answerPendingRequest()
        {
            if (! answerDue || computerIp.empty())
                return;

            answerDue = false;
            ++answers;
            sendString (computerIp, options.computerPort, "QuorvelerVersion", "echo-bench");
            sendFloat (computerIp, options.computerPort, "DenoiserStrength", reported);
        }

        bool sendFloat (const std::string& ip, int port, const char* name, float value)
        {
            auto message = lo_message_new();
            lo_message_add_float (message, value);
            return send (ip, port, name, message);
        }

        bool sendString (const std::string& ip, int port, const char* name, const char* value)
        {
            auto message = lo_message_new();
            lo_message_add_string (message, value);
            return send (ip, port, name, message);
        }

        // A reference, so the Options in main must outlive the device.
        const Options& options;
        UdpSocket socket;
        std::string computerIp;
        bool answerDue = false;
        int answers = 0;
        int requests = 0;
        float reported = 0.28f; // the device's DenoiserStrength as it reports it
        Clock::time_point arrivedAt, echoAt;

    private:
        // Returns false when the socket gives a negative size, and true for any datagram taken,
        // even one that is not OSC, so that serve goes on to the next.
        bool receive (Incoming& out, std::string& from)
        {
            int fromPort = 0;
            const auto size = socket.receive (buffer.data(), buffer.size(), from, fromPort);

            if (size < 0)
                return false;

            // Taken before parsing, so that decoding the message does not add to the measured
            // latency.
            arrivedAt = Clock::now();
            // serve reuses one object while it empties the socket; without the reset, a message
            // without arguments would keep the type and value of the one before.
            out = {};
            int result = 0;
            auto message = lo_message_deserialise (buffer.data(), static_cast<size_t> (size), &result);

            if (message == nullptr)
                return true; // not OSC: skipped

            out.address = lo_get_path (buffer.data(), size);

            if (lo_message_get_argc (message) > 0)
            {
                out.type = lo_message_get_types (message)[0];
                auto* argument = lo_message_get_argv (message)[0];

                if (out.type == 'f')
                    out.number = argument->f;
                else if (out.type == 's')
                    out.text = &argument->s;
            }

            // argument points into the message, so the text had to be copied out before this.
            lo_message_free (message);
            return true;
        }

        void handle (const Incoming& message)
        {
            if (message.address == std::string (prefix) + "OscHostIpAddress" && message.type == 's')
            {
                // The computer's address must stay on this machine.
                if (UdpSocket::isValidIpv4 (message.text) && UdpSocket::isLoopback (message.text))
                    computerIp = message.text;
                else
                    std::fprintf (stderr, "qcEchoLatencyDevice: ignored computer address '%s' (not loopback)\n", message.text.c_str());
            }
            else if (message.address == std::string (prefix) + "StatesUpdateRequest")
            {
                ++requests;
                answerDue = true;
            }
        }

        // Takes ownership of the message and frees it on success and failure alike. main does not
        // look at the result: a sample that could not be sent gets no echo and is counted as lost.
        bool send (const std::string& ip, int port, const char* name, lo_message message)
        {
            const auto address = std::string (prefix) + name;
            size_t size = 0;
            // With a null target liblo allocates the buffer with malloc, hence std::free below,
            // which also accepts the null of a failed call.
            auto* data = lo_message_serialise (message, address.c_str(), nullptr, &size);
            const auto sent = data != nullptr && socket.sendTo (ip, port, data, size);
            std::free (data);
            lo_message_free (message);
            return sent;
        }

        std::vector<char> buffer = std::vector<char> (65536);
    };

    // Results for one target. Lost samples are only counted, so the percentiles, maximum and mean
    // describe the echoes that arrived; the share above 1 ms takes in the lost ones too.
    struct Series
    {
        std::vector<double> microseconds;
        int lost = 0;

        void print (const char* name)
        {
            // Both the percentiles and the maximum, read with back(), need ascending order.
            std::sort (microseconds.begin(), microseconds.end());
            // Adding 0.999999 before the cast rounds up: with 5 samples and q 0.5, 2.5 becomes
            // 3.499999, so rank 3 and index 2, the median. For q 0 the rank 0 is raised to 1,
            // which gives the minimum.
            const auto at = [this] (double q)
            {
                if (microseconds.empty())
                    return 0.0;

                // nearest rank
                auto rank = static_cast<size_t> (q * static_cast<double> (microseconds.size()) + 0.999999);
                return microseconds[std::min (microseconds.size(), std::max<size_t> (rank, 1)) - 1];
            };

            double sum = 0.0;

            for (auto v : microseconds)
                sum += v;

            // A lost sample got no echo within a second, so it counts as above 1 ms.
            const auto above = static_cast<size_t> (std::count_if (microseconds.begin(), microseconds.end(),
                                                                   [] (double v) { return v > 1000.0; }));
            // With 990 echoes, 5 of them above 1 ms, and 10 lost, this is 1000 and the share
            // printed is 15 of 1000, or 1.50.
            const auto all = microseconds.size() + static_cast<size_t> (lost);

            std::printf ("%s_samples %zu\n%s_lost %d\n", name, microseconds.size(), name, lost);
            std::printf ("%s_min_us %.1f\n%s_p50_us %.1f\n%s_p90_us %.1f\n%s_p99_us %.1f\n%s_p999_us %.1f\n%s_max_us %.1f\n%s_mean_us %.1f\n",
                         name, at (0.0), name, at (0.50), name, at (0.90), name, at (0.99), name, at (0.999), name,
                         microseconds.empty() ? 0.0 : microseconds.back(), name,
                         microseconds.empty() ? 0.0 : sum / static_cast<double> (microseconds.size()));
            std::printf ("%s_above_1ms_percent %.2f\n", name,
                         all == 0 ? 0.0 : 100.0 * static_cast<double> (above + static_cast<size_t> (lost)) / static_cast<double> (all));
        }
    };
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "Usage: qcEchoLatencyDevice [--device-port N] [--computer-port N] [--peer-port N]\n"
                              "           [--samples N] [--pace-ms N] [--settle-ms N] [--connect-timeout-s N]\n");
        return 2;
    }

    Device device (options);

    if (! device.open())
        return 1;

    std::printf ("device: ready on 127.0.0.1:%d\n", device.socket.getLocalPort());
    // Output to a pipe is buffered, so without the flush a script waiting for this line would not
    // see it yet.
    std::fflush (stdout);

    // Until the program announces itself (the user's Connect).
    const auto connectBy = Clock::now() + std::chrono::seconds (options.connectTimeoutS);

    while (device.computerIp.empty())
    {
        if (Clock::now() > connectBy)
        {
            std::fprintf (stderr, "qcEchoLatencyDevice: the program did not connect within %d s\n", options.connectTimeoutS);
            return 1;
        }

        device.serve (50);
        device.answerPendingRequest();
    }

    std::printf ("device: computer at %s\n", device.computerIp.c_str());
    std::fflush (stdout);

    // Let the link come up (the first check is 1600 ms after Connect) and the
    // program take the device's first report.
    for (auto settled = Clock::now() + std::chrono::milliseconds (options.settleMs); Clock::now() < settled;)
    {
        device.serve (20);
        device.answerPendingRequest();
    }

    const auto requestsBefore = device.requests;
    const auto measuringFrom = Clock::now();
    Series program, peer;
    const auto targets = options.peerPort > 0 ? 2 : 1;

    // Each target gets the full number of samples: 1000 samples with a peer make 2000 rounds, even
    // ones to the program and odd ones to the peer.
    for (int i = 0; i < options.samples * targets; ++i)
    {
        const bool toPeer = targets == 2 && i % 2 == 1;
        // Both targets share n within a pair: rounds 6 and 7 have n 3 and send about 0.303 to the
        // program and 0.3035 to the peer. The offset keeps one target's echo from matching the
        // other's sample. Values repeat after 500 samples per target.
        const auto n = i / targets;
        // A new value every time (the program echoes only changes), never the
        // value the device reports.
        const auto value = 0.3f + static_cast<float> (n % 500) * 0.001f + (toPeer ? 0.0005f : 0.0f);

        if (! toPeer)
            device.reported = value; // what the device now holds, as it would report it

        // Taken before the send, so the measured time includes building and sending the message.
        const auto sentAt = Clock::now();

        if (toPeer)
            device.sendFloat ("127.0.0.1", options.peerPort, "DenoiserStrength", value);
        else
            device.sendFloat (device.computerIp, options.computerPort, "DenoiserStrength", value);

        auto& series = toPeer ? peer : program;

        if (device.serve (options.sampleTimeoutMs, &value))
            series.microseconds.push_back (std::chrono::duration<double, std::micro> (device.echoAt - sentAt).count());
        else
            ++series.lost;

        // State requests that came in meanwhile are answered between samples.
        device.answerPendingRequest();
        // The pause still serves the socket, so requests arriving in it are picked up and answered
        // before the next sample is timed.
        device.serve (options.paceMs);
        device.answerPendingRequest();
    }

    const auto seconds = std::chrono::duration<double> (Clock::now() - measuringFrom).count();
    program.print ("program");

    if (targets == 2)
        peer.print ("peer");

    std::printf ("measuring_seconds %.1f\nstate_requests_while_measuring %d\n", seconds, device.requests - requestsBefore);
    return 0;
}
