#!/usr/bin/env bash
# Start-up of the real program: time from exec to its main window being mapped
# on the X display (event driven, qcWindowMapWatch), over several runs, and
# its resident memory 2 s after the window appeared (idle, not connected).
# Every run starts with a fresh settings folder (device and computer address
# 127.0.0.1, network notice switched off so only the main window opens).
# Run by run it alternates with a bare JUCE window of the same size holding as
# many widgets and hidden desktop windows as the program (qcIdlePeersProbe),
# started the same way, and prints the ratio of the two medians.
#
# Usage: bench/startup.sh [build-folder] [runs]   (defaults: build, 7)
source "$(dirname "$0")/bench_common.sh"

build=${1:-build}
runs=${2:-7}

if ! qc_bench_inside "$@"; then
    [[ "$runs" =~ ^[0-9]+$ && "$runs" -gt 0 ]] || { echo "usage: bench/startup.sh [build-folder] [runs]" >&2; exit 2; }
    qc_bench_build "$build" quorvelControl qcWindowMapWatch qcIdlePeersProbe
    qc_bench_relaunch shared bench/startup.sh "$build" "$runs"
fi

program=$(qc_bench_program "$build")
probe="$build/bench/qcIdlePeersProbe"
work=$(mktemp -d)
watch_pid=""
cleanup()
{
    if [[ -n "$watch_pid" ]]; then
        local pid
        pid=$(sed -nE 's/^pid ([0-9]+)$/\1/p' "$work/watch.txt" 2>/dev/null)
        [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
        wait "$watch_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

read -r _ widgets _ hidden < <(XDG_CONFIG_HOME="$work/count" "$probe" --count-program 2>/dev/null)
[[ "$widgets" =~ ^[0-9]+$ && "$hidden" =~ ^[0-9]+$ ]] || { echo "could not count the program's widgets" >&2; exit 1; }

# Starts a command under the map watch with the settings folder $1 and waits
# for its window titled $2; sets mapped, rss and exit_code, and closes it.
start_once()
{
    local config=$1 title=$2 pid window
    shift 2
    XDG_CONFIG_HOME="$config" "$build/bench/qcWindowMapWatch" --name "$title" --timeout-s 30 -- "$@" \
        >"$work/watch.txt" 2>"$work/program.log" &
    watch_pid=$!
    for _ in $(seq 400); do
        grep -qE '^(mapped_ms|timeout)' "$work/watch.txt" && break
        sleep 0.1
    done
    mapped=$(qc_value mapped_ms "$work/watch.txt")
    pid=$(qc_value pid "$work/watch.txt")
    [[ -n "$mapped" ]] || { echo "$title: no window within 30 s" >&2; cat "$work/program.log" >&2; exit 1; }
    sleep 2
    rss=$(qc_rss_kib "$pid")
    window=$(qc_find_window "$pid" 5 "$title")
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 >/dev/null 2>&1
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
    wait "$watch_pid"
    watch_pid=""
    exit_code=$(qc_value exit "$work/watch.txt")
    sleep 1
}

declare -a times=() rss_all=() exits=() bare_times=() bare_rss=() bare_exits=()
for run in $(seq "$runs"); do
    start_once "$(qc_make_config "$work/config-$run")" quorvelControl "$program"
    times+=("$mapped") rss_all+=("$rss") exits+=("$exit_code")
    start_once "$work/bare-$run" probe "$probe" "$hidden" 600 "$widgets"
    bare_times+=("$mapped") bare_rss+=("$rss") bare_exits+=("$exit_code")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
program_median=$(median "${times[@]}")
bare_median=$(median "${bare_times[@]}")

echo "Start-up to a mapped window ($runs runs each, alternating, fresh settings folder each, Xvfb + openbox)"
echo "command: bench/startup.sh $(basename "$build") $runs"
qc_bench_machine "$build"
echo "bare window: $widgets widgets (as many components as the program's main component) and $hidden hidden desktop windows"
echo
printf '%-42s %s\n' "exec to window mapped (ms), each run:" "${times[*]}"
printf '%-42s %s\n' "  bare JUCE window, each run:" "${bare_times[*]}"
printf '%-42s %s\n' "VmRSS 2 s after the window (KiB), each:" "${rss_all[*]}"
printf '%-42s %s\n' "  bare JUCE window, each run:" "${bare_rss[*]}"
printf '%-42s %s\n' "exit codes after Alt+F4:" "${exits[*]} (bare: ${bare_exits[*]})"
echo
printf '%-42s %s ms\n' "median exec to window mapped:" "$program_median"
printf '%-42s %s ms\n' "median for the bare JUCE window:" "$bare_median"
printf '%-42s %s\n' "ratio program / bare window:" "$(awk -v a="$program_median" -v b="$bare_median" 'BEGIN { printf "%.2f", a / b }')"
printf '%-42s %s KiB\n' "median VmRSS after start:" "$(median "${rss_all[@]}")"
printf '%-42s %s KiB\n' "median VmRSS of the bare JUCE window:" "$(median "${bare_rss[@]}")"
