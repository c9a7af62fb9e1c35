#!/usr/bin/env bash
# A room of devices: the real program connected to 1, 8, 32 and 64 simulated
# devices (one simulator process, --devices N, meters at 5 Hz each), started
# as a show's start-up script would start it:
#   quorvelControl --device 127.0.0.2 ... --device 127.0.0.(N+1) --computer 127.0.0.1 --connect
# For each size, over a window of SECONDS after every device was asked once:
#   - the program's own CPU time (from /proc/PID/stat of the program alone, so
#     the simulator's share does not count) as a share of one core, and its RSS;
#   - the heartbeat period per device, from the times the simulator received
#     each device's state requests: the median over devices of each device's
#     median period, and the largest period any device had;
#   - devices that read "Could not reach quorvel...": a state request goes out
#     only while the device's link is up and automatic reconnect is off here,
#     so a device whose answer came later than its 400 ms answer window asks
#     nothing more; counted as a device whose requests stopped (a gap of more
#     than two periods, or none in the last two periods of the window);
#   - the simulator's answer time (state request received to the answer's
#     first message sent), so that a slow simulator is not blamed on the program.
# Then the fairness run: 64 devices, device 1 floods ("@1 flood-for 30"), and
# the other 63 must keep their requests coming throughout.
#
# Targets: 64 devices cost at most 4 times the CPU of one; each device beyond
# the first adds at most 256 KiB of RSS; no device reads "Could not reach".
#
# Usage: bench/fleet_scale.sh [build-folder] [seconds]   (defaults: build, 60)
# Shorter runs: QC_FLEET_SIZES="1 8" picks the sizes (default "1 8 32 64"),
# QC_FAIR_DEVICES=8 the size of the fairness run (default 64, at least 2).
# When a device stopped, each device's request count in that run is printed
# (always with QC_FLEET_COUNTS=1). QC_FAIR_DEVICES=0 leaves the fairness run out.
#
# The lossy room: QC_FLEET_LOSS=5 has the simulator drop 5 % of each device's
# datagrams both ways (seeded), with "Reconnect automatically" ticked for every
# device in the settings file; a subscriber to the program's remote control
# (port 9100) then records every status the program shows, and the script
# prints per device the longest time it read "Could not reach quorvel..." (or
# "Reconnecting to quorvel...") and how it ended. Target: no device ends
# disconnected.
# Runs in a network namespace of its own where the machine allows it (the
# program's ports 9003/9005 are fixed); otherwise both ports must be free.
source "$(dirname "$0")/bench_common.sh"

build=${1:-build}
seconds=${2:-60}

read -r -a sizes <<<"${QC_FLEET_SIZES:-1 8 32 64}"
fair_devices=${QC_FAIR_DEVICES:-64}
loss=${QC_FLEET_LOSS:-0}
remote_port=9100

if ! qc_bench_inside "$@"; then
    [[ "$seconds" =~ ^[0-9]+$ && "$seconds" -ge 10 ]] || { echo "usage: bench/fleet_scale.sh [build-folder] [seconds >= 10]" >&2; exit 2; }
    for devices in "${sizes[@]}"; do
        [[ "$devices" =~ ^[0-9]+$ && "$devices" -ge 1 && "$devices" -le 64 ]] || { echo "QC_FLEET_SIZES: sizes from 1 to 64" >&2; exit 2; }
    done
    [[ "$fair_devices" =~ ^[0-9]+$ && ( "$fair_devices" -eq 0 || ( "$fair_devices" -ge 2 && "$fair_devices" -le 64 ) ) ]] ||
        { echo "QC_FAIR_DEVICES: 0 (none) or from 2 to 64" >&2; exit 2; }
    [[ "$loss" =~ ^[0-9]+$ && "$loss" -le 50 ]] || { echo "QC_FLEET_LOSS: a whole percent from 0 to 50" >&2; exit 2; }
    [[ "$loss" -eq 0 ]] || command -v python3 >/dev/null || { echo "QC_FLEET_LOSS needs python3 for its status subscriber" >&2; exit 2; }
    qc_bench_build "$build" quorvelControl quorvelDeviceSim
    qc_bench_relaunch isolated bench/fleet_scale.sh "$build" "$seconds"
fi

program=$(qc_bench_program "$build")
simulator="$build/sim/quorvelDeviceSim"
work=$(mktemp -d)
sim_pid="" program_pid="" window=""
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

ticks_per_second=$(getconf CLK_TCK)
period_ms=1200

# start_room N: the simulator playing N devices and the program connected to all.
start_room()
{
    local devices=$1 i control config args=() lossy=()
    [[ "$loss" -eq 0 ]] || lossy=(--loss-percent "$loss" --seed 20261214)
    "$simulator" --devices "$devices" --device-port 9003 --computer-port 9005 --control-port 0 --meter-rate 5 \
        "${lossy[@]}" --no-stdin --log --log-times --exit-after $((seconds * 4 + 300)) >"$work/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 200); do grep -q '^sim: ready' "$work/sim.log" && break; sleep 0.05; done
    control=$(sed -nE 's/^sim: ready .*control=127\.0\.0\.1:([0-9]+).*/\1/p' "$work/sim.log")
    [[ -n "$control" ]] || { cat "$work/sim.log" >&2; return 1; }
    sim_control=$control

    for ((i = 0; i < devices; ++i)); do
        args+=(--device "127.0.0.$((i + 2))")
    done

    config=$(qc_make_config "$work/config-$devices")

    if [[ "$loss" -ne 0 ]]; then
        # Every device listed by name (a nameless entry keeps no setting) with
        # "Reconnect automatically" ticked, and the remote control open.
        local list="" file="$config/quorvelControl/quorvelControl.settings"
        for ((i = 0; i < devices; ++i)); do
            list+="<Device name=\"mic$((i + 1))\" address=\"127.0.0.$((i + 2))\" autoReconnect=\"1\"/>"
        done
        sed -i "s|</PROPERTIES>|  <VALUE name=\"persist.autoReconnect\" val=\"1\"/>\n  <VALUE name=\"persist.devices\"><Devices>$list</Devices></VALUE>\n</PROPERTIES>|" "$file"
        args+=(--remote-port "$remote_port")
    fi

    XDG_CONFIG_HOME="$config" "$program" "${args[@]}" --computer 127.0.0.1 --connect >"$work/program.log" 2>&1 &
    program_pid=$!
    window=$(qc_find_window "$program_pid" 60 'quorvelControl.*') || { echo "no window with $devices devices" >&2; return 1; }

    # Every device asked at least once (their first ticks are spread over up to two periods).
    for _ in $(seq 300); do
        [[ $(asked_devices 1) -ge "$devices" ]] && return 0
        sleep 0.1
    done
    echo "only $(asked_devices 1) of $devices devices were asked for their states" >&2
    return 1
}

stop_room()
{
    qc_close_program "$program_pid" "$window" || true
    program_pid=""
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
}

# The number of devices that received a state request in the simulator's log from line $1 on.
asked_devices()
{
    tail -n +"$1" "$work/sim.log" | awk '$3 == "recv" && $4 == "/quorvel/StatesUpdateRequest" { seen[$2] = 1 }
                                         $2 == "recv" && $3 == "/quorvel/StatesUpdateRequest" { seen["@1"] = 1 }
                                         END { print length(seen) }'
}

# The simulator's clock at the end of its log (ms).
sim_clock()
{
    awk '$1 ~ /^[0-9]+\.[0-9]+$/ { t = $1 } END { print t + 0 }' "$work/sim.log"
}

# Heartbeat figures of the log lines from $1 to $2, for devices $3 to $4:
# "median-of-medians max-period stopped-devices answer-max-ms answer-median-ms requests".
heartbeat_figures()
{
    sed -n "$1,$2p" "$work/sim.log" | awk -v firstDevice="$3" -v lastDevice="$4" -v period="$period_ms" '
        $1 !~ /^[0-9]+\.[0-9]+$/ { next }
        $2 !~ /^@/ { $0 = $1 " @1 " substr($0, length($1) + 2) }   # a lone device names none
        { t = $1 + 0; last = t }
        { k = substr($2, 2) + 0; if (k < firstDevice || k > lastDevice) next }
        $3 == "recv" && $4 == "/quorvel/StatesUpdateRequest" {
            d = $2; n = ++count[d]; at[d, n] = t; waiting[d] = t; ++requests; next
        }
        $3 == "send" && ($2 in waiting) && $4 !~ /(SpeechDetected|ClippingDetected|HardwareGain)/ {
            answers[++numAnswers] = t - waiting[$2]; delete waiting[$2]
        }
        function median(a, n,   i, j, x) {
            for (i = 2; i <= n; ++i) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
            return n == 0 ? 0 : (n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2)
        }
        END {
            maxPeriod = 0; stopped = 0; numMedians = 0
            for (k = firstDevice; k <= lastDevice; ++k) {
                d = "@" k; n = count[d]
                if (n == 0 || last - at[d, n] > 2 * period) { ++stopped; continue }
                split("", p); m = 0
                for (i = 2; i <= n; ++i) {
                    gap = at[d, i] - at[d, i - 1]; p[++m] = gap
                    if (gap > maxPeriod) maxPeriod = gap
                    if (gap > 2 * period) { ++stopped; m = -1; break }
                }
                if (m > 0) medians[++numMedians] = median(p, m)
            }
            split("", sortedAnswers); maxAnswer = 0
            for (i = 1; i <= numAnswers; ++i) { sortedAnswers[i] = answers[i]; if (answers[i] > maxAnswer) maxAnswer = answers[i] }
            printf "%.1f %.1f %d %.1f %.1f %d\n", median(medians, numMedians), maxPeriod, stopped, maxAnswer, median(sortedAnswers, numAnswers), requests
        }'
}

# Each device's state requests in the log lines from $1 to $2, devices $3 to
# $4: "@k=n" words, ten a line.
request_counts()
{
    sed -n "$1,$2p" "$work/sim.log" | awk -v firstDevice="$3" -v lastDevice="$4" '
        $1 !~ /^[0-9]+\.[0-9]+$/ { next }
        $2 !~ /^@/ { $0 = $1 " @1 " substr($0, length($1) + 2) }
        $3 == "recv" && $4 == "/quorvel/StatesUpdateRequest" { ++count[$2] }
        END {
            for (k = firstDevice; k <= lastDevice; ++k) {
                printf "%s@%d=%d", ((k - firstDevice) % 10 == 0 ? (k == firstDevice ? "    " : "\n    ") : " "), k, count["@" k] + 0
            }
            printf "\n"
        }'
}

declare -A cpu=() rss=() figures=() counts=()

for devices in "${sizes[@]}"; do
    start_room "$devices" || exit 1
    sleep 3
    from=$(($(wc -l <"$work/sim.log") + 1))
    c0=$(qc_cpu_ticks "$program_pid")
    t0=$(qc_now)
    if [[ "$loss" -ne 0 ]]; then
        python3 bench/status_watch_probe.py "$remote_port" 9101 "$seconds" "$work/status-$devices.txt" >"$work/watch-$devices.txt" 2>&1
    else
        sleep "$seconds"
    fi
    c1=$(qc_cpu_ticks "$program_pid")
    t1=$(qc_now)
    to=$(wc -l <"$work/sim.log")
    rss[$devices]=$(qc_rss_kib "$program_pid")
    cpu[$devices]=$(awk -v c="$((c1 - c0))" -v hz="$ticks_per_second" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 100 * c / hz / (b - a) }')
    figures[$devices]=$(heartbeat_figures "$from" "$to" 1 "$devices")
    counts[$devices]=$(request_counts "$from" "$to" 1 "$devices")
    stop_room
done

# Fairness: device 1 floods for 30 s; the others must keep being asked (and answer).
fair_seconds=40
fair=""
if [[ "$fair_devices" -gt 0 ]]; then
    start_room "$fair_devices" || exit 1
    sleep 3
    from=$(($(wc -l <"$work/sim.log") + 1))
    printf '%s' "@1 flood-for 30" >"/dev/udp/127.0.0.1/$sim_control"
    c0=$(qc_cpu_ticks "$program_pid")
    t0=$(qc_now)
    sleep "$fair_seconds"
    c1=$(qc_cpu_ticks "$program_pid")
    t1=$(qc_now)
    to=$(wc -l <"$work/sim.log")
    fair_cpu=$(awk -v c="$((c1 - c0))" -v hz="$ticks_per_second" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 100 * c / hz / (b - a) }')
    # Device 1 itself is left out: the figures count the others.
    fair=$(heartbeat_figures "$from" "$to" 2 "$fair_devices")
    fair_counts=$(request_counts "$from" "$to" 1 "$fair_devices")
    flood_note=$(grep -m 1 -E '^sim: @1 .*flood' "$work/sim.log" | sed 's/^sim: @1 //' || true)
    stop_room
fi

echo "Fleet scale of quorvelControl: the program connected to N simulated devices, meters at 5 Hz each"
echo "command: QC_FLEET_SIZES=\"${sizes[*]}\" QC_FAIR_DEVICES=$fair_devices QC_FLEET_LOSS=$loss bench/fleet_scale.sh $(basename "$build") $seconds   (a window of $seconds s per size; the issue's own run is 600 s)"
qc_bench_machine "$build"
echo
printf '%8s %9s %9s %13s %11s %9s %13s %13s %9s\n' devices "CPU %" "RSS KiB" "median per." "max per." "stopped" "answer max" "answer med." requests
for devices in "${sizes[@]}"; do
    read -r med maxp stopped amax amed requests <<<"${figures[$devices]}"
    printf '%8s %9s %9s %10s ms %8s ms %9s %10s ms %10s ms %9s\n' "$devices" "${cpu[$devices]}" "${rss[$devices]}" "$med" "$maxp" "$stopped" "$amax" "$amed" "$requests"
done
for devices in "${sizes[@]}"; do
    read -r _ _ stopped _ _ _ <<<"${figures[$devices]}"
    if [[ "$stopped" -gt 0 || "${QC_FLEET_COUNTS:-}" == 1 ]]; then
        echo "state requests per device, $devices devices:"
        echo "${counts[$devices]}"
    fi
done
echo "(CPU: the program's own user+system time over wall time, one core = 100 %. Periods and answer times from the"
echo " simulator's clock. stopped: devices whose state requests stopped, i.e. that read \"Could not reach quorvel...\".)"
echo

largest=${sizes[0]} smallest=${sizes[0]}
for devices in "${sizes[@]}"; do
    (( devices > largest )) && largest=$devices
    (( devices < smallest )) && smallest=$devices
done
stopped_total=0
for devices in "${sizes[@]}"; do
    read -r _ _ stopped _ _ _ <<<"${figures[$devices]}"
    stopped_total=$((stopped_total + stopped))
done
read -r fmed fmaxp fstopped _ _ frequests <<<"$fair"

verdict() { if [[ "$1" == 1 ]]; then echo met; else echo "NOT met"; fi; }
# The targets compare 64 devices with one: said only when both sizes ran.
if [[ -n "${cpu[1]:-}" && -n "${cpu[64]:-}" ]]; then
    ratio=$(awk -v a="${cpu[64]}" -v b="${cpu[1]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    per_device=$(( (rss[64] - rss[1]) / 63 ))
    echo "CPU of 64 devices / CPU of 1: $ratio (target <= 4): $(verdict "$(awk -v r="$ratio" 'BEGIN { print (r <= 4) }')")"
    echo "RSS per device beyond the first: $per_device KiB (target <= 256): $(verdict "$((per_device <= 256))")"
elif (( largest > smallest )); then
    echo "CPU of $largest devices / CPU of $smallest: $(awk -v a="${cpu[$largest]}" -v b="${cpu[$smallest]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') (no target: the targets compare 64 with 1)"
fi
if [[ "$loss" -ne 0 ]]; then
    # With loss a state request or its answer is sometimes lost: what counts is the status the program showed.
    echo "lossy room: $loss % of every device's datagrams dropped both ways, \"Reconnect automatically\" ticked for each"
    for devices in "${sizes[@]}"; do
        awk -v n="$devices" '
            $1 == "device" { ++seen; if ($3 > longest) { longest = $3; who = $2 } total += $4
                             if ($5 != "Status:_Connected") { ++notConnected; ended = ended " " $2 "=" $5 } }
            END { printf "  %d devices: %d reported; longest \"Could not reach\"/\"Reconnecting\" %d ms (device %s), all devices %d ms in all; ending not connected: %d%s\n",
                         n, seen, longest, (who == "" ? "-" : who), total, notConnected, ended }' "$work/watch-$devices.txt"
        ended_bad=$(awk '$1 == "device" && $5 != "Status:_Connected"' "$work/watch-$devices.txt" | wc -l)
        reported=$(awk '$1 == "device"' "$work/watch-$devices.txt" | wc -l)
        echo "  no device ends disconnected ($devices devices): $(verdict "$(( ended_bad == 0 && reported == devices ))")"
    done
else
    echo "devices reading \"Could not reach\" in all runs: $stopped_total (target 0): $(verdict "$((stopped_total == 0))")"
fi
if [[ "$fair_devices" -gt 0 ]]; then
    echo "fairness, $fair_devices devices, device 1 flooding for 30 s (the simulator: ${flood_note:-no note}; program CPU $fair_cpu %):"
    echo "  devices 2-$fair_devices: median period $fmed ms, max $fmaxp ms, stopped $fstopped, $frequests requests: $(verdict "$((fstopped == 0))")"
    if [[ "$fstopped" -gt 0 || "${QC_FLEET_COUNTS:-}" == 1 ]]; then
        echo "  state requests per device in the window (device 1 floods):"
        echo "$fair_counts"
    fi
fi
