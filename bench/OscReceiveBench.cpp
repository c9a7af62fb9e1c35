// How fast OSCInterface takes a flood from the device address into the device
// state tree, and how much memory the process holds meanwhile. The flood comes
// from the device simulator, started by bench/osc_receive.sh.
//
// With --traffic-window the traffic window is open during the flood, so every
// datagram is also described and shown; it prints how many rows the window
// holds and the longest the message thread was kept from a 10 ms timer.
//
// Usage: qcOscReceiveBench --device-port D --computer-port P --control-port C --seconds S [--traffic-window]

#include "link/OSCInterface.h"
#include "traffic/TrafficMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
    // Resident memory of this process in KiB (Linux only; -1 elsewhere).
    long residentKiB()
    {
       #if JUCE_LINUX
        const auto status = juce::File ("/proc/self/status").loadFileAsString();

        for (const auto& line : juce::StringArray::fromLines (status))
            if (line.startsWith ("VmRSS:"))
                return (long) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
       #endif
        return -1;
    }

    struct TreeChangeCounter : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        juce::uint64 changes = 0;
    };

    // The longest wait between ticks of a 10 ms timer: how long the window could not react.
    struct ResponsivenessProbe : private juce::Timer
    {
        ResponsivenessProbe() { startTimer (10); }
        ~ResponsivenessProbe() override { stopTimer(); }

        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (last > 0.0)
                longestGapMs = juce::jmax (longestGapMs, now - last);

            last = now;
        }

        double last = 0.0;
        double longestGapMs = 0.0;
    };

    int argumentAfter (const juce::StringArray& args, const juce::String& name)
    {
        const auto index = args.indexOf (name);
        return index >= 0 ? args[index + 1].getIntValue() : 0;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto devicePort = argumentAfter (args, "--device-port");
    const auto computerPort = argumentAfter (args, "--computer-port");
    const auto controlPort = argumentAfter (args, "--control-port");
    const auto seconds = argumentAfter (args, "--seconds");
    const auto withWindow = args.contains ("--traffic-window");

    if (devicePort <= 0 || computerPort <= 0 || controlPort <= 0 || seconds <= 0)
    {
        std::fprintf (stderr, "Usage: qcOscReceiveBench --device-port D --computer-port P --control-port C --seconds S\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto* messageManager = juce::MessageManager::getInstance();
    int result = 0;

    {
        OSCInterface osc;
        TrafficMonitor monitor (osc.traffic, osc.receiver);

        if (withWindow)
            monitor.showWindow();

        TreeChangeCounter counter;
        osc.quorvelStates.addListener (&counter);

        if (osc.connectSender ("127.0.0.1", devicePort) != SUCCESS || osc.connectReceiver ("127.0.0.1", computerPort) != SUCCESS)
        {
            std::fprintf (stderr, "qcOscReceiveBench: cannot open the link\n");
            osc.quorvelStates.removeListener (&counter);
            return 1;
        }

        messageManager->runDispatchLoopUntil (300);

        juce::DatagramSocket control;
        control.bindToPort (0, "127.0.0.1");
        const juce::String command = "flood-for " + juce::String (seconds);
        control.write ("127.0.0.1", controlPort, command.toRawUTF8(), (int) command.getNumBytesAsUTF8());
        char reply[256] = {};

        if (control.waitUntilReady (true, 3000) != 1 || control.read (reply, (int) sizeof (reply) - 1, false) <= 0
            || ! juce::String (reply).startsWith ("ok"))
        {
            std::fprintf (stderr, "qcOscReceiveBench: the simulator did not start the flood: %s\n", reply);
            osc.quorvelStates.removeListener (&counter);
            return 1;
        }

        ResponsivenessProbe probe;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto first = osc.receiver.getStatistics();
        const auto changesBefore = counter.changes;
        juce::String rss;
        OSCDatagramReceiver::Statistics atEnd;
        juce::uint64 changesAtEnd = 0;

        // One sample a second during the flood, then one more second to drain.
        for (int second = 1; second <= seconds + 1; ++second)
        {
            while (juce::Time::getMillisecondCounterHiRes() < start + second * 1000.0)
                messageManager->runDispatchLoopUntil (20);

            if (second <= seconds)
                rss << (rss.isEmpty() ? "" : " ") << juce::String (residentKiB());

            if (second == seconds)
            {
                atEnd = osc.receiver.getStatistics();
                changesAtEnd = counter.changes;
            }
        }

        const auto last = osc.receiver.getStatistics();
        const auto perSecond = [seconds] (juce::uint64 count) { return (double) count / (double) seconds; };

        std::printf ("datagrams %llu\n", (unsigned long long) (last.datagrams - first.datagrams));
        std::printf ("accepted %llu\n", (unsigned long long) (last.accepted - first.accepted));
        std::printf ("accepted_per_second %.0f\n", perSecond (atEnd.accepted - first.accepted));
        std::printf ("delivered_per_second %.0f\n", perSecond (atEnd.delivered - first.delivered));
        std::printf ("tree_changes_per_second %.0f\n", perSecond (changesAtEnd - changesBefore));
        std::printf ("superseded %llu\n", (unsigned long long) (last.superseded - first.superseded));
        std::printf ("dropped %llu\n", (unsigned long long) ((last.foreign - first.foreign) + (last.malformed - first.malformed) + (last.overflow - first.overflow)));
        std::printf ("receive_buffer_bytes %d\n", osc.receiver.getReceiveBufferSize());
        std::printf ("rss_kib %s\n", rss.toRawUTF8());
        std::printf ("longest_timer_gap_ms %.1f\n", probe.longestGapMs);
        std::printf ("window_rows %d\n", withWindow ? (int) monitor.window->content.rows.getNumKept() : 0);

        if (last.accepted == first.accepted)
            result = 1;

        // Second flood: names never seen before, from the device address, as a
        // faulty device or a spoofer would send them. The tree must stop
        // growing at its limit and memory must stay flat. The flooding thread
        // keeps its own time and takes the memory samples, so that the figures
        // come even while the message thread is busy.
        const auto beforeUnique = osc.receiver.getStatistics();
        std::atomic<bool> uniqueDone { false };
        std::atomic<juce::uint64> uniqueSent { 0 };
        juce::String uniqueRss;

        std::thread uniqueFlood ([&]
        {
            juce::OSCSender flooder;
            const auto floodStart = juce::Time::getMillisecondCounterHiRes();
            int nextSample = 1;

            if (flooder.connect ("127.0.0.1", computerPort))
            {
                for (juce::int32 i = 0; nextSample <= seconds; ++i)
                {
                    if (flooder.send (juce::OSCMessage (juce::OSCAddressPattern ("/quorvel/Unknown" + juce::String (i)), i)))
                        ++uniqueSent;

                    // Paced a little, so that most datagrams reach the program instead of the kernel's bin.
                    if (i % 64 == 0)
                        std::this_thread::sleep_for (std::chrono::microseconds (200));

                    if (juce::Time::getMillisecondCounterHiRes() >= floodStart + nextSample * 1000.0)
                    {
                        uniqueRss << (uniqueRss.isEmpty() ? "" : " ") << juce::String (residentKiB());
                        ++nextSample;
                    }
                }
            }

            uniqueDone = true;
        });

        // How long the message loop was kept from returning at most: a flood
        // the message thread cannot keep up with holds it in the delivery loop.
        double longestStallMs = 0.0;

        while (! uniqueDone.load())
        {
            const auto before = juce::Time::getMillisecondCounterHiRes();
            messageManager->runDispatchLoopUntil (20);
            longestStallMs = juce::jmax (longestStallMs, juce::Time::getMillisecondCounterHiRes() - before);
        }

        uniqueFlood.join();
        messageManager->runDispatchLoopUntil (500);
        const auto afterUnique = osc.receiver.getStatistics();

        std::printf ("unique_names_sent %llu\n", (unsigned long long) uniqueSent.load());
        std::printf ("unique_names_delivered %llu\n", (unsigned long long) (afterUnique.delivered - beforeUnique.delivered));
        std::printf ("unknown_names_dropped %llu\n", (unsigned long long) (afterUnique.unknownNamesDropped - beforeUnique.unknownNamesDropped));
        std::printf ("tree_properties %d\n", osc.quorvelStates.getNumProperties());
        std::printf ("unique_rss_kib %s\n", uniqueRss.toRawUTF8());
        std::printf ("unique_longest_loop_stall_ms %.0f\n", longestStallMs);

        osc.quorvelStates.removeListener (&counter);
    }

    return result;
}
