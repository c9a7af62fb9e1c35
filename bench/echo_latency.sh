#!/usr/bin/env bash
# Echo latency of the real program on loopback. A small liblo program plays the
# device on 127.0.0.1:9003 (it answers the program's connect and state
# requests); after Connect it sends "DenoiserStrength" with a new float each
# time, paced (not flooded), and times until the program sends the value back
# (the program echoes every changed live value once). Sample by sample it
# alternates with a minimal liblo echo peer measured the same way, so both
# figures come from the same run under the same load. Prints p50 to p99.9 and
# the share of echoes above 1 ms for both, and whether the program's p99 is
# within 2.5x the peer's and under 1 % of its echoes took more than 1 ms.
#
# Usage: bench/echo_latency.sh [build-folder] [samples] [pace-ms]
#        (defaults: build, 1000 per side, 10 ms between samples)
# Runs in a network namespace of its own where the machine allows it (the
# program's ports 9003/9005 are fixed); otherwise both ports must be free.
source "$(dirname "$0")/bench_common.sh"

build=${1:-build}
samples=${2:-1000}
pace=${3:-10}

if ! qc_bench_inside "$@"; then
    [[ "$samples" =~ ^[0-9]+$ && "$samples" -gt 0 && "$pace" =~ ^[0-9]+$ ]] ||
        { echo "usage: bench/echo_latency.sh [build-folder] [samples] [pace-ms]" >&2; exit 2; }
    qc_bench_build "$build" quorvelControl qcEchoLatencyDevice qcEchoPeer
    qc_bench_relaunch isolated bench/echo_latency.sh "$build" "$samples" "$pace"
fi

program=$(qc_bench_program "$build")
work=$(mktemp -d)
peer_pid="" device_pid="" program_pid=""
cleanup()
{
    local pid
    for pid in $program_pid $device_pid $peer_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Bounded: every sample waits at most 1 s for its echo.
budget=$(( samples * 2 * (pace + 1000) / 1000 + 120 ))

"$build/bench/qcEchoPeer" --device-port 9003 --seconds "$budget" >"$work/peer.txt" 2>&1 &
peer_pid=$!
for _ in $(seq 100); do grep -q '^peer: port' "$work/peer.txt" && break; sleep 0.05; done
peer_port=$(sed -nE 's/^peer: port ([0-9]+)$/\1/p' "$work/peer.txt")
[[ -n "$peer_port" ]] || { cat "$work/peer.txt" >&2; exit 1; }

"$build/bench/qcEchoLatencyDevice" --device-port 9003 --computer-port 9005 --peer-port "$peer_port" \
    --samples "$samples" --pace-ms "$pace" >"$work/device.txt" 2>"$work/device.err" &
device_pid=$!
for _ in $(seq 100); do grep -q '^device: ready' "$work/device.txt" && break; sleep 0.05; done
grep -q '^device: ready' "$work/device.txt" || { cat "$work/device.err" >&2; exit 1; }

config=$(qc_make_config "$work/config")
XDG_CONFIG_HOME="$config" "$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(qc_find_window "$program_pid" 30) || { echo "no window" >&2; cat "$work/program.log" >&2; exit 1; }
sleep 1
qc_click_connect_button "$window"
link=$(qc_wait_link_state "$window" connected 10 "$work/state.png") || { echo "the program did not connect: $link" >&2; exit 1; }

# No screenshots while measuring: they would load the machine.
for _ in $(seq "$budget"); do
    kill -0 "$device_pid" 2>/dev/null || break
    sleep 1
done
wait "$device_pid" || { cat "$work/device.err" >&2; exit 1; }
device_pid=""
after=$(qc_link_state "$window" "$work/state.png")
rss=$(qc_rss_kib "$program_pid")
qc_close_program "$program_pid" "$window" || true
program_pid=""

v() { qc_value "$1" "$work/device.txt"; }
echo "Echo latency on loopback: device sends a changed DenoiserStrength, times the echo ($samples samples per side, ${pace} ms apart, interleaved)"
echo "command: bench/echo_latency.sh $(basename "$build") $samples $pace"
qc_bench_machine "$build"
echo
printf '%-34s %14s %14s\n' "" "quorvelControl" "liblo peer"
for key in samples lost min_us p50_us p90_us p99_us p999_us max_us mean_us above_1ms_percent; do
    printf '%-34s %14s %14s\n' "$key" "$(v "program_$key")" "$(v "peer_$key")"
done
echo
echo "measured for $(v measuring_seconds) s; the program asked for the device's states $(v state_requests_while_measuring) times meanwhile"
echo "status before measuring: ${link#* }" | cut -c1-60
echo "status after measuring:  $after" | cut -c1-60
echo "program VmRSS after measuring: $rss KiB; closed with: $QC_CLOSED"
echo
ratio=$(awk -v a="$(v program_p99_us)" -v b="$(v peer_p99_us)" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }')
met=$(awk -v r="$ratio" 'BEGIN { print (r != "?" && r <= 2.5) ? "met" : "NOT met" }')
above=$(v program_above_1ms_percent)
above_met=$(awk -v a="$above" 'BEGIN { print (a < 1) ? "met" : "NOT met" }')
lost=$(( $(v program_lost) + $(v peer_lost) ))
echo "Target: program p99 <= 2.5 x peer p99: ratio $ratio -> $met"
echo "Target: under 1 % of the program's echoes above 1 ms: $above % -> $above_met"
(( lost == 0 )) || echo "Note: $lost samples got no echo within 1 s"
