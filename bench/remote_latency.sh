#!/usr/bin/env bash
# Latency the remote control adds, on loopback. A small probe plays the device
# on 127.0.0.1:9003 and a show-control client at once, and times, sample by
# sample interleaved with the direct path measured the same way in the same run:
#   set:    client -> the program's remote control -> device   vs  client -> device
#   report: device -> the program -> subscribed client         vs  device -> client
# Prints p50 and p99 of each, the p99 the program adds, and whether that is at
# most 2 ms for both paths.
#
# Usage: bench/remote_latency.sh [build-folder] [samples] [pace-ms]
#        (defaults: build, 500 per path, 10 ms between samples)
# Runs in a network namespace of its own where the machine allows it (the
# program's ports 9003/9005 are fixed); otherwise both ports must be free.
source "$(dirname "$0")/bench_common.sh"

build=${1:-build}
samples=${2:-500}
pace=${3:-10}
remote_port=9100

if ! qc_bench_inside "$@"; then
    [[ "$samples" =~ ^[0-9]+$ && "$samples" -gt 0 && "$pace" =~ ^[0-9]+$ ]] ||
        { echo "usage: bench/remote_latency.sh [build-folder] [samples] [pace-ms]" >&2; exit 2; }
    command -v python3 >/dev/null || { echo "bench/remote_latency.sh needs python3 for its probe" >&2; exit 2; }
    qc_bench_build "$build" quorvelControl
    qc_bench_relaunch isolated bench/remote_latency.sh "$build" "$samples" "$pace"
fi

program=$(qc_bench_program "$build")
work=$(mktemp -d)
probe_pid="" program_pid=""
cleanup()
{
    local pid
    for pid in $program_pid $probe_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

python3 bench/remote_latency_probe.py 9003 9005 "$remote_port" "$samples" "$pace" >"$work/probe.txt" 2>"$work/probe.err" &
probe_pid=$!
for _ in $(seq 100); do grep -q '^device: ready' "$work/probe.txt" && break; sleep 0.05; done
grep -q '^device: ready' "$work/probe.txt" || { cat "$work/probe.err" >&2; exit 1; }

config=$(qc_make_config "$work/config")
XDG_CONFIG_HOME="$config" "$program" --device 127.0.0.1 --computer 127.0.0.1 --connect --remote-port "$remote_port" \
    >"$work/program.log" 2>&1 &
program_pid=$!

budget=$(( samples * 4 * (pace + 1000) / 1000 + 120 ))
for _ in $(seq "$budget"); do
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 1
done
wait "$probe_pid" || { echo "the probe failed:" >&2; cat "$work/probe.err" "$work/program.log" >&2; exit 1; }
head -n 20 "$work/probe.err" >&2
probe_pid=""
window=$(qc_find_window "$program_pid" 5 "quorvelControl.*") || true
[[ -n "$window" ]] && qc_close_program "$program_pid" "$window" || true
program_pid=""

v() { qc_value "$1" "$work/probe.txt"; }
echo "Remote control latency on loopback ($samples samples per path, ${pace} ms apart, interleaved with the direct path)"
echo "command: bench/remote_latency.sh $(basename "$build") $samples $pace"
qc_bench_machine "$build"
printf '%-34s %9s %9s %8s %5s\n' "path" "p50 ms" "p99 ms" "samples" "lost"
for kind in set_program set_direct report_program report_direct; do
    printf '%-34s %9s %9s %8s %5s\n' "$kind" "$(v "${kind}_p50_ms")" "$(v "${kind}_p99_ms")" "$(v "${kind}_samples")" "$(v "${kind}_lost")"
done
verdict=0
for path in set report; do
    added=$(awk -v a="$(v "${path}_program_p99_ms")" -v b="$(v "${path}_direct_p99_ms")" 'BEGIN { printf "%.3f", a - b }')
    ok=$(awk -v x="$added" 'BEGIN { print (x <= 2.0) ? "yes" : "no" }')
    echo "$path: the program adds $added ms at p99 (target at most 2 ms): $ok"
    [[ "$ok" == yes ]] || verdict=1
done
exit $verdict
