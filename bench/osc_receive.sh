#!/usr/bin/env bash
# Receive benchmark on loopback: the device simulator floods meter messages
# (three addresses, every message a new value) for a number of seconds, first
# into OSCInterface, then into OSCInterface with the traffic window open, then
# into a minimal liblo server on the same port; prints
# both rates side by side, the resident memory of the OSCInterface process once
# a second, and whether each target is met. Then OSCInterface gets a flood of
# names never seen before from the device address, and the script prints how
# many the device state tree dropped and the memory meanwhile.
#
# Usage: bench/osc_receive.sh [build-folder] [seconds]   (defaults: build, 10)
# Linux only (VmRSS comes from /proc). Needs an X display or Xvfb, since
# OSCInterface owns an error window.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}

scripts/build.sh "$build" >/dev/null
cmake --build "$build" --target quorvelDeviceSim qcOscReceiveBench qcLibloReceiveBench >/dev/null

work=$(mktemp -d)
sim_pid=""
cleanup()
{
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A UDP port nothing listens on (checked against /proc/net/udp).
free_udp_port()
{
    local port hex
    for _ in $(seq 100); do
        port=$((20000 + RANDOM % 40000))
        hex=$(printf ':%04X ' "$port")
        if ! grep -q "$hex" /proc/net/udp /proc/net/udp6 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    echo "no free UDP port found" >&2
    exit 1
}

computer_port=$(free_udp_port)
"$build/sim/quorvelDeviceSim" --device-port 0 --control-port 0 --computer-port "$computer_port" \
    --computer-ip 127.0.0.1 --meter-rate 0 --no-stdin --exit-after $((seconds * 6 + 60)) >"$work/sim.log" 2>&1 &
sim_pid=$!

for _ in $(seq 100); do
    grep -q "sim: ready" "$work/sim.log" && break
    sleep 0.05
done
ready=$(grep "sim: ready" "$work/sim.log") || { cat "$work/sim.log" >&2; exit 1; }
device_port=$(sed -E 's/.*device=[0-9.]+:([0-9]+).*/\1/' <<<"$ready")
control_port=$(sed -E 's/.*control=[0-9.]+:([0-9]+).*/\1/' <<<"$ready")

scripts/with-display.sh "$build/bench/qcOscReceiveBench" --device-port "$device_port" --computer-port "$computer_port" \
    --control-port "$control_port" --seconds "$seconds" >"$work/juce.txt" 2>"$work/juce.err" || { cat "$work/juce.err" >&2; exit 1; }
sleep 1
# The same flood with the traffic window open (every datagram described and shown).
scripts/with-display.sh "$build/bench/qcOscReceiveBench" --device-port "$device_port" --computer-port "$computer_port" \
    --control-port "$control_port" --seconds "$seconds" --traffic-window >"$work/window.txt" 2>"$work/window.err" || { cat "$work/window.err" >&2; exit 1; }
sleep 1
"$build/bench/qcLibloReceiveBench" --computer-port "$computer_port" --control-port "$control_port" \
    --seconds "$seconds" >"$work/liblo.txt" || exit 1

value() { awk -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print }' "$2"; }
sent=($(grep -o 'flood done: [0-9]* messages sent' "$work/sim.log" | awk '{print $3}'))

juce_rate=$(value accepted_per_second "$work/juce.txt")
juce_delivered=$(value delivered_per_second "$work/juce.txt")
juce_changes=$(value tree_changes_per_second "$work/juce.txt")
liblo_rate=$(value received_per_second "$work/liblo.txt")
rss=($(value rss_kib "$work/juce.txt"))
window_rate=$(value accepted_per_second "$work/window.txt")
window_rss=($(value rss_kib "$work/window.txt"))
window_rows=$(value window_rows "$work/window.txt")
window_gap=$(value longest_timer_gap_ms "$work/window.txt")
closed_gap=$(value longest_timer_gap_ms "$work/juce.txt")
liblo_rss=($(value rss_kib "$work/liblo.txt"))

printf 'OSC receive benchmark: %s s flood on loopback from the device simulator (3 meter addresses, new value each message)\n\n' "$seconds"
printf '%-52s %16s %16s\n' "" "OSCInterface" "liblo server"
printf '%-52s %16s %16s\n' "messages sent by the simulator" "${sent[0]:-?}" "${sent[2]:-?}"
printf '%-52s %16s %16s\n' "messages taken in per second" "$juce_rate" "$liblo_rate"
share() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.0f%%", 100 * a / b; else print "?" }'; }
printf '%-52s %16s %16s\n' "share of the sent messages taken in" \
    "$(share "$(value accepted "$work/juce.txt")" "${sent[0]:-0}")" "$(share "$(value received "$work/liblo.txt")" "${sent[2]:-0}")"
printf '%-52s %16s %16s\n' "  of which delivered on the message thread per s" "$juce_delivered" "-"
printf '%-52s %16s %16s\n' "  of which changed the device state tree per s" "$juce_changes" "-"
printf '%-52s %16s %16s\n' "superseded before delivery (coalesced per address)" "$(value superseded "$work/juce.txt")" "-"
printf '%-52s %16s %16s\n' "receive buffer granted (bytes)" "$(value receive_buffer_bytes "$work/juce.txt")" "4 MiB asked"
printf '%-52s %16s %16s\n' "longest wait of a 10 ms timer (ms)" "$closed_gap" "-"
echo
printf 'With the traffic window open (every datagram described, the latest %s rows kept):\n' "2000"
printf '%-52s %16s\n' "messages sent by the simulator" "${sent[1]:-?}"
printf '%-52s %16s\n' "messages taken in per second" "$window_rate"
printf '%-52s %16s\n' "share of the sent messages taken in" "$(share "$(value accepted "$work/window.txt")" "${sent[1]:-0}")"
printf '%-52s %16s\n' "rows in the window at the end" "$window_rows"
printf '%-52s %16s\n' "longest wait of a 10 ms timer (ms)" "$window_gap"
echo
echo "Taken in: OSCInterface counts messages its receiver thread read, decoded and accepted from the"
echo "device address; liblo counts calls of its method handler. The receiver keeps only the latest value"
echo "per address for the message thread, so tree writes are far fewer than messages: that is by design."
echo "The rest of what was sent was dropped by the kernel when a receive buffer was full. Where a share"
echo "is near 100%, that receiver kept up and its rate is limited by the sender, not by itself."
echo
echo "VmRSS (KiB) of the receiving process, once a second during the flood:"
echo "  OSCInterface: ${rss[*]}"
echo "  liblo server: ${liblo_rss[*]}"
echo "  OSCInterface with the traffic window open: ${window_rss[*]}"
echo

unique_rss=($(value unique_rss_kib "$work/juce.txt"))
echo "Then a flood of names never seen before, from the device address, for $seconds s:"
printf '  %-50s %s\n' "unique names sent" "$(value unique_names_sent "$work/juce.txt")"
printf '  %-50s %s\n' "  of which delivered on the message thread" "$(value unique_names_delivered "$work/juce.txt")"
printf '  %-50s %s\n' "  of which dropped (device state tree full)" "$(value unknown_names_dropped "$work/juce.txt")"
printf '  %-50s %s\n' "device state tree properties afterwards" "$(value tree_properties "$work/juce.txt")"
echo "  VmRSS (KiB), once a second: ${unique_rss[*]}"
printf '  %-50s %s\n' "longest time the message loop did not return (ms)" "$(value unique_longest_loop_stall_ms "$work/juce.txt")"
echo

verdict() { if [[ "$1" == 1 ]]; then echo "met"; else echo "NOT met"; fi; }
half=$(awk -v a="$juce_rate" -v b="$liblo_rate" 'BEGIN { print (a >= b / 2) ? 1 : 0 }')
floor=$(awk -v a="$juce_rate" 'BEGIN { print (a >= 20000) ? 1 : 0 }')
growth=$(printf '%s\n' "${rss[@]}" | awk 'NR == 1 { first = $1; max = $1 } { if ($1 > max) max = $1 } END { print max - first }')
flat=$(awk -v g="$growth" 'BEGIN { print (g <= 512) ? 1 : 0 }')
window_half=$(awk -v a="$window_rate" -v b="$liblo_rate" 'BEGIN { print (a >= b / 2) ? 1 : 0 }')
# The window fills its 2000 rows in the first second; after that memory must stay put.
window_growth=$(printf '%s\n' "${window_rss[@]}" | awk 'NR == 2 { first = $1; max = $1 } NR > 2 { if ($1 > max) max = $1 } END { print max - first }')
window_flat=$(awk -v g="$window_growth" 'BEGIN { print (g <= 512) ? 1 : 0 }')
window_capped=$(awk -v r="$window_rows" 'BEGIN { print (r <= 2000) ? 1 : 0 }')
window_responsive=$(awk -v g="$window_gap" 'BEGIN { print (g <= 250) ? 1 : 0 }')

unique_growth=$(printf '%s\n' "${unique_rss[@]}" | awk 'NR == 1 { first = $1; max = $1 } { if ($1 > max) max = $1 } END { print max - first }')
unique_flat=$(awk -v g="$unique_growth" 'BEGIN { print (g <= 512) ? 1 : 0 }')
tree_bounded=$(awk -v n="$(value tree_properties "$work/juce.txt")" 'BEGIN { print (n <= 256 + 31) ? 1 : 0 }')

echo "Targets:"
printf '  %-62s %s\n' "OSCInterface >= 20000 messages/s ($juce_rate/s)" "$(verdict "$floor")"
printf '  %-62s %s\n' "OSCInterface >= half the liblo server ($juce_rate vs $liblo_rate/s)" "$(verdict "$half")"
printf '  %-62s %s\n' "memory flat after the first second (growth ${growth} KiB, <= 512)" "$(verdict "$flat")"
printf '  %-62s %s\n' "unique names: memory flat after the first second (growth ${unique_growth} KiB)" "$(verdict "$unique_flat")"
printf '  %-62s %s\n' "unique names: device state tree at most 256 unknown names" "$(verdict "$tree_bounded")"
printf '  %-62s %s\n' "window open: >= half the liblo server ($window_rate vs $liblo_rate/s)" "$(verdict "$window_half")"
printf '  %-62s %s\n' "window open: rows capped at 2000 ($window_rows)" "$(verdict "$window_capped")"
printf '  %-62s %s\n' "window open: memory flat after the second second (growth ${window_growth} KiB)" "$(verdict "$window_flat")"
printf '  %-62s %s\n' "window open: responsive (longest timer wait ${window_gap} ms, <= 250)" "$(verdict "$window_responsive")"
