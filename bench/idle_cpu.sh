#!/usr/bin/env bash
# Idle CPU of the real program: CPU time (user + system, from /proc/PID/stat)
# divided by wall time over a window in which nobody touches it: not connected,
# then connected to the device simulator with its meter rate at 0, 5, 50 and
# 500 Hz (each time the three meters: speech, clipping and hardware gain, every
# message a new value, so the window repaints), which shows how the cost grows
# with the device's message rate (0 leaves only the 1200 ms heartbeat and its
# answers). No
# screenshots are taken inside a window. For comparison, in the same run: a
# bare JUCE window with no program code, empty and alone, and filled with as
# many widgets next to as many hidden desktop windows as the program keeps
# (qcIdlePeersProbe).
#
# Usage: bench/idle_cpu.sh [build-folder] [seconds]   (defaults: build, 30)
# QC_REFRESH_HZ=60 gives the virtual display a mode with that refresh rate (as
# a real monitor reports one); without it JUCE, finding none, ticks at 100 Hz.
# Runs in a network namespace of its own where the machine allows it (the
# program's ports 9003/9005 are fixed); otherwise both ports must be free.
source "$(dirname "$0")/bench_common.sh"

build=${1:-build}
seconds=${2:-30}

if ! qc_bench_inside "$@"; then
    [[ "$seconds" =~ ^[0-9]+$ && "$seconds" -ge 5 ]] || { echo "usage: bench/idle_cpu.sh [build-folder] [seconds >= 5]" >&2; exit 2; }
    if [[ -n "${QC_REFRESH_HZ:-}" ]]; then
        [[ "$QC_REFRESH_HZ" =~ ^[1-9][0-9]{0,2}$ ]] || { echo "QC_REFRESH_HZ must be a rate in Hz, like 60" >&2; exit 2; }
        scripts/setup-deps.sh x11-xserver-utils
    fi
    qc_bench_build "$build" quorvelControl quorvelDeviceSim qcIdlePeersProbe
    qc_bench_relaunch isolated bench/idle_cpu.sh "$build" "$seconds"
fi

program=$(qc_bench_program "$build")

refresh="none reported (JUCE falls back to 100 Hz)"
if [[ -n "${QC_REFRESH_HZ:-}" ]]; then
    # 1280 x 800 with the totals of a common 60 Hz timing; the pixel clock sets the rate.
    clock=$(awk -v r="$QC_REFRESH_HZ" 'BEGIN { printf "%.2f", 1680 * 831 * r / 1e6 }')
    xrandr --newmode qcBench "$clock" 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
    xrandr --addmode screen qcBench
    xrandr --output screen --mode qcBench
    refresh="$(xrandr | awk '/\*/ { print $2 }' | tr -d '*') Hz (mode set by the benchmark)"
fi
work=$(mktemp -d)
sim_pid="" program_pid=""
cleanup()
{
    local pid
    for pid in $program_pid $sim_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

"$build/sim/quorvelDeviceSim" --listen-address 127.0.0.1 --device-port 9003 --computer-port 9005 --control-port 0 \
    --meter-rate 0 --no-stdin --exit-after $(( seconds * 8 + 180 )) >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q "sim: ready" "$work/sim.log" && break; sleep 0.05; done
control_port=$(sed -nE 's/^sim: ready .*control=127\.0\.0\.1:([0-9]+).*/\1/p' "$work/sim.log")
[[ -n "$control_port" ]] || { cat "$work/sim.log" >&2; exit 1; }

config=$(qc_make_config "$work/config")
XDG_CONFIG_HOME="$config" "$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(qc_find_window "$program_pid" 30) || { echo "no window" >&2; exit 1; }
ticks_per_second=$(getconf CLK_TCK)

# Prints the share of one core the program used over the given seconds.
measure()
{
    local t0 c0 c1 t1
    t0=$(qc_now)
    c0=$(qc_cpu_ticks "$program_pid")
    sleep "$1"
    c1=$(qc_cpu_ticks "$program_pid")
    t1=$(qc_now)
    awk -v c="$((c1 - c0))" -v hz="$ticks_per_second" -v a="$t0" -v b="$t1" \
        'BEGIN { printf "%.3f %d %.1f", 100 * c / hz / (b - a), c, b - a }'
}

sleep 3
read -r idle_pct idle_ticks idle_wall <<<"$(measure "$seconds")"

qc_click_connect_button "$window"
link1=$(qc_wait_link_state "$window" connected 10 "$work/state.png") || { echo "not connected: $link1" >&2; exit 1; }

rates=(0 5 50 500)
declare -A rate_pct=() rate_ticks=() rate_wall=() rate_after=()
for rate in "${rates[@]}"; do
    printf 'meters %s' "$rate" > "/dev/udp/127.0.0.1/$control_port"
    sleep 5
    read -r "rate_pct[$rate]" "rate_ticks[$rate]" "rate_wall[$rate]" <<<"$(measure "$seconds")"
    after=$(qc_link_state "$window" "$work/state.png")
    rate_after[$rate]=${after%% *}
done
printf 'meters 0' > "/dev/udp/127.0.0.1/$control_port"
rss=$(qc_rss_kib "$program_pid")
peers=$(xdotool search --pid "$program_pid" 2>/dev/null | wc -l)
qc_close_program "$program_pid" "$window" || true
program_pid=""

# The framework's own floor: the same measurement on a bare JUCE window, empty,
# and with the program's count of widgets and hidden desktop windows.
read -r _ widgets _ hidden < <(XDG_CONFIG_HOME="$work/count" "$build/bench/qcIdlePeersProbe" --count-program 2>/dev/null)
bare=$("$build/bench/qcIdlePeersProbe" 0 "$seconds" | awk '{ print $6 }')
bare_full=$("$build/bench/qcIdlePeersProbe" "$hidden" "$seconds" "$widgets" | awk '{ print $6 }')

verdict() { awk -v p="$1" 'BEGIN { print (p < 1.0) ? "met" : "NOT met" }'; }
echo "Idle CPU of quorvelControl: CPU time / wall time over $seconds s per state (1 core = 100%)"
echo "command: ${QC_REFRESH_HZ:+QC_REFRESH_HZ=$QC_REFRESH_HZ }bench/idle_cpu.sh $(basename "$build") $seconds"
echo "display refresh rate: $refresh"
qc_bench_machine "$build"
echo
printf '%-50s %9s %7s %7s %s\n' "state" "CPU" "ticks" "wall s" "status after (screenshot)"
printf '%-50s %8s%% %7s %7s %s\n' "not connected (window shown)" "$idle_pct" "$idle_ticks" "$idle_wall" "-"
for rate in "${rates[@]}"; do
    printf '%-50s %8s%% %7s %7s %s\n' "connected, simulator meters at $rate Hz" "${rate_pct[$rate]}" "${rate_ticks[$rate]}" "${rate_wall[$rate]}" "${rate_after[$rate]}"
done
printf '%-50s %8s%%\n' "bare JUCE window, empty, no program code" "$bare"
printf '%-50s %8s%%\n' "bare JUCE window, $widgets widgets + $hidden hidden windows" "$bare_full"
echo
echo "clock ticks of $((1000 / ticks_per_second)) ms; the program has $peers native windows (main + hidden alert windows);"
echo "program VmRSS at the end $rss KiB; closed with: $QC_CLOSED"
echo "Target: under 1% of one core while connected: meters 5 Hz $(verdict "${rate_pct[5]}"), meters off $(verdict "${rate_pct[0]}")"
