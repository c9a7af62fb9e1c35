#!/usr/bin/env bash
# Fault soak: runs the real quorvelControl under a (virtual) display against the
# device simulator on 127.0.0.1 for a number of minutes, while the simulator,
# on a schedule, falls silent and comes back, reboots, floods meters, sends
# garbage datagrams and sends valid messages from a foreign loopback address
# (127.0.0.2). At the end the same faults run once more with "Reconnect
# automatically" ticked, and the program must come back without a click. The program is watched only from outside: screenshots of its
# status label and connect button, the simulator's log of every datagram the
# program sends, and /proc. Prints PASS or FAIL per check and exits non-zero on
# any failure. Logs and the screenshots of failures stay in BUILD/soak-run/.
#
# Usage: scripts/soak.sh [minutes] [build-folder]   (defaults: 10, build)
# The program's ports are fixed (9003, 9005). Where the machine allows it (root
# or user namespaces) the run gets a network namespace of its own, whose
# loopback no other run shares; otherwise both ports must be free here
# (QC_SHARED_LOOPBACK=1 forces that).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$(pwd)
source "$root/scripts/lib/program_ui.sh"

if [[ "${1:-}" != "--inside-display" ]]; then
    minutes=${1:-10}
    build=${2:-build}
    if ! [[ "$minutes" =~ ^[0-9]+$ ]] || (( minutes < 2 || minutes > 600 )); then
        echo "usage: scripts/soak.sh [minutes 2..600] [build-folder] (the memory check needs a figure after the first minute)" >&2
        exit 2
    fi
    for tool in xdotool import xvfb-run openbox; do
        command -v "$tool" >/dev/null || { echo "missing tool: $tool (run scripts/setup-deps.sh)" >&2; exit 2; }
    done
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    fi
    cmake --build "$build" --target quorvelControl quorvelDeviceSim -j"$(nproc)" >/dev/null
    qc_private_loopback_prefix
    if [[ ${#QC_ISOLATE[@]} -gt 0 ]]; then
        echo "Running in a network namespace of its own (private loopback: ports 9003/9005 are this run's alone)."
    else
        echo "Running on the machine's loopback (no private network namespace here)."
        qc_require_program_ports || exit 2
    fi
    exec "${QC_ISOLATE[@]}" scripts/with-display.sh "$root/scripts/soak.sh" --inside-display "$minutes" "$(cd "$build" && pwd)"
fi

# ---------------------------------------------------------------------------
# From here on: inside the display. No -e: every failure is handled and counted.
set +e
minutes=$2
build=$3
program=$(find "$build/quorvelControl_artefacts" -type f -name quorvelControl -perm -u+x | head -n 1)
sim="$build/sim/quorvelDeviceSim"
work="$build/soak-run"
rm -rf "$work"
mkdir -p "$work/failures"
shot="$work/state.png"
events="$work/events.log"
: > "$events"

program_pid=""
sim_pid=""
cleanup()
{
    if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$program_pid" 2>/dev/null
        wait "$program_pid" 2>/dev/null
    fi
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- checks ------------------------------------------------------------------
checks=(alive status heartbeat auto foreign lossy memory alerts exit)
declare -A title=(
    [alive]="program alive and answering for the whole run"
    [status]="status follows the device (screenshots: green only while connected)"
    [heartbeat]="StatesUpdateRequest every 1200 ms while up, none while not reachable"
    [auto]="with Reconnect automatically: Connected again after silent/reboot without a click"
    [foreign]="nothing foreign or garbled reached the device state"
    [lossy]="at 100 ms latency and 5 % loss the user's clicks end on the device (99 %), status stays Connected"
    [memory]="VmRSS at the end within 10% of the figure after the first minute"
    [alerts]="no error window opened"
    [exit]="closes cleanly at the end (exit code 0; no assertion or leak reported)"
)
declare -A failures=()
failure_count=0

fail()
{
    local check=$1 reason=$2
    failures[$check]+="      - $reason"$'\n'
    failure_count=$((failure_count + 1))
    note "FAIL $check: $reason"
    cp "$shot" "$work/failures/$failure_count-$check.png" 2>/dev/null
}

note()
{
    printf '%s %s\n' "$(qc_now)" "$*" >> "$events"
    [[ -n "${QC_SOAK_VERBOSE:-}" ]] && echo "[$(qc_since "$started")s] $*" >&2
    return 0
}

elapsed() { qc_since "$started"; }

# --- the simulator -------------------------------------------------------------
sim_log="$work/sim.log"
"$sim" --listen-address 127.0.0.1 --device-port 9003 --computer-port 9005 --control-port 0 \
    --no-stdin --log --exit-after $(( minutes * 60 + 600 )) > >(qc_stamp_lines > "$sim_log") 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    grep -q "sim: ready" "$sim_log" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
done
control_port=$(sed -nE 's/.* sim: ready .*control=127\.0\.0\.1:([0-9]+).*/\1/p' "$sim_log" | head -n 1)
if [[ -z "$control_port" ]]; then
    echo "The device simulator did not start (ports 9003/9005 taken?):" >&2
    cat "$sim_log" >&2
    exit 2
fi

# Sends one command to the simulator's control port and waits for its answer
# in the log; a refusal counts against the check named in $2.
sim_command()
{
    local command=$1 check=${2:-alive} lines answer
    lines=$(wc -l < "$sim_log")
    note "sim <- $command"
    printf '%s' "$command" > "/dev/udp/127.0.0.1/$control_port"
    for _ in $(seq 40); do
        answer=$(tail -n +"$((lines + 1))" "$sim_log" | grep -m1 -E ' sim: (ok|error)')
        [[ -n "$answer" ]] && break
        sleep 0.05
    done
    if [[ "$answer" != *" sim: ok"* ]]; then
        fail "$check" "simulator did not take '$command': ${answer:-no answer}"
        return 1
    fi
}

# The value of one device state, as the simulator's "get" answers it.
sim_get()
{
    local name=$1 lines answer
    lines=$(wc -l < "$sim_log")
    printf '%s' "get $name" > "/dev/udp/127.0.0.1/$control_port"
    for _ in $(seq 40); do
        answer=$(tail -n +"$((lines + 1))" "$sim_log" | grep -m1 -E " sim: ok get $name ")
        [[ -n "$answer" ]] && break
        sleep 0.05
    done
    echo "${answer##* }"
}

# --- the program ---------------------------------------------------------------
config=$(qc_make_config "$work/config")
started=$(qc_now)
XDG_CONFIG_HOME="$config" "$program" > "$work/program.log" 2>&1 &
program_pid=$!
window=$(qc_find_window "$program_pid" 30)
if [[ -z "$window" ]]; then
    echo "quorvelControl showed no window within 30 s:" >&2
    cat "$work/program.log" >&2
    exit 1
fi
geometry=$(xdotool getwindowgeometry "$window" | sed -nE 's/.*Geometry: ([0-9]+x[0-9]+).*/\1/p')
if [[ "$geometry" != "${QC_WINDOW_WIDTH}x${QC_WINDOW_HEIGHT}" ]]; then
    echo "the window is $geometry, not ${QC_WINDOW_WIDTH}x${QC_WINDOW_HEIGHT}: the pixel positions would be wrong" >&2
    exit 1
fi
note "program pid $program_pid, window $window"

aborted=""
rss_first=""
rss_first_at=""
rss_max=0
declare -a rss_samples=() rss_series=()

# Everything that must hold at any moment; called at every sample.
watch_program()
{
    if ! kill -0 "$program_pid" 2>/dev/null; then
        wait "$program_pid" 2>/dev/null
        fail alive "the program ended at $(elapsed) s (exit code $?); see $work/program.log"
        aborted="program ended"
        return 1
    fi
    if ! xdotool getwindowname "$window" >/dev/null 2>&1; then
        fail alive "the main window is gone at $(elapsed) s"
        aborted="window gone"
        return 1
    fi
    local others
    others=$(qc_other_windows "$program_pid" "$window")
    if (( others > 0 )); then
        import -silent -window root "png:$work/failures/alert-$(elapsed).png"
        fail alerts "$others extra window(s) open at $(elapsed) s (screenshot in failures/)"
    fi
    local rss
    rss=$(qc_rss_kib "$program_pid")
    if [[ -n "$rss" ]]; then
        rss_samples+=("$rss")
        (( rss > rss_max )) && rss_max=$rss
        printf '%s rss %s\n' "$(qc_now)" "$rss" >> "$work/rss.txt"
    fi
    return 0
}

# A reading that does not change while the program's message thread is stuck
# would still pass, so the reconnects below double as a liveness check: each
# needs the window to react to clicks within seconds.
expect_state()
{
    local wanted=$1 seconds=$2 context=$3 result
    watch_program || return 1
    result=$(qc_wait_link_state "$window" "$wanted" "$seconds" "$shot")
    local ok=$?
    note "$context: $result"
    if (( ok != 0 )); then
        fail status "$context: not $wanted within $seconds s; saw ${result#* }"
        return 1
    fi
    last_wait=${result%% *}
    return 0
}

# The state must hold at every reading for the given seconds.
hold_state()
{
    local wanted=$1 seconds=$2 context=$3 until reading
    until=$(awk -v a="$(qc_now)" -v s="$seconds" 'BEGIN { printf "%.3f", a + s }')
    while awk -v u="$until" -v n="$(qc_now)" 'BEGIN { exit !(n < u) }'; do
        watch_program || return 1
        reading=$(qc_link_state "$window" "$shot")
        if [[ ${reading%% *} != "$wanted" ]]; then
            note "$context: $reading"
            fail status "$context: expected $wanted to hold, saw $reading"
            return 1
        fi
        sleep 1.5
    done
    note "$context: held $wanted for $seconds s"
}

# Disconnect, Connect, as a user does after the device came back.
reconnect()
{
    local context=$1
    [[ -n "$quiet_start" ]] && echo "$quiet_start $(qc_now)" >> "$work/quiet.txt"
    quiet_start=""
    note "click Disconnect"
    qc_click_connect_button "$window"
    expect_state disconnected 5 "$context, after Disconnect" || return 1
    note "click Connect"
    qc_click_connect_button "$window"
    expect_state connected 8 "$context, after Connect" || return 1
    reconnect_times+=("$last_wait")
    connected_since=$(qc_now)
}

footer_hash()
{
    qc_screenshot "$window" "$work/footer.png" && qc_convert "$work/footer.png" -crop 1040x27+30+616 +repage rgb:- | md5sum | cut -d' ' -f1
}

deadline=$(awk -v a="$started" -v m="$minutes" 'BEGIN { printf "%.3f", a + m * 60 }')
past_deadline() { awk -v d="$deadline" -v n="$(qc_now)" 'BEGIN { exit !(n >= d) }'; }

declare -a silent_detect=() reboot_detect=() reconnect_times=() echo_values=()
declare -A echo_uses=()
cycles=0
floods=0
flood_messages=0
garbage_sent=0
foreign_sent=0
: > "$work/connected.txt"
: > "$work/quiet.txt"

# --- first connect -----------------------------------------------------------
expect_state disconnected 10 "start" || aborted="no start state"
if [[ -z "$aborted" ]]; then
    note "click Connect"
    qc_click_connect_button "$window"
    expect_state connected 8 "first connect" || aborted="first connect failed"
    connected_since=$(qc_now)
fi

# --- the schedule: one fault cycle after another until the time is up --------
while [[ -z "$aborted" ]] && ! past_deadline; do
    cycles=$((cycles + 1))
    c=$cycles
    note "=== cycle $c at $(elapsed) s"

    # Every third cycle from the fourth on without meters: then only the
    # answers keep the link up. (Cycles 2 and 3 have meters, so the memory
    # figure after the first minute is taken soon after it.)
    meters=5
    (( c >= 4 && c % 3 == 1 )) && meters=0
    sim_command "meters $meters"

    hold_state connected 15 "cycle $c connected" || { [[ -n "$aborted" ]] && break; }

    # Memory is compared at like moments: connected with meters on, so that
    # the window repaints (the window system keeps its paint buffer only while
    # the window repaints, about 3 MB at this size).
    if (( meters > 0 )); then
        rss=$(qc_rss_kib "$program_pid")
        rss_series+=("$rss")
        if [[ -z "$rss_first" ]] && awk -v e="$(elapsed)" 'BEGIN { exit !(e >= 60) }'; then
            rss_first=$rss
            rss_first_at=$(elapsed)
            note "VmRSS after the first minute: $rss_first KiB"
        fi
    fi

    # A device-side change comes back exactly once: shows that the echo path
    # the foreign check relies on works.
    # 0.300 to 0.899 (never the device's 0.28 nor the foreign 0.99), written
    # as the simulator logs a float.
    value=$(printf '%.6g' "0.$(( 300 + (c * 7) % 600 ))")
    echo_values+=("$value")
    echo_uses[$value]=$(( ${echo_uses[$value]:-0} + 1 ))
    sim_command "set DenoiserStrength $value" foreign
    for _ in $(seq 30); do
        grep -q "recv /quorvel/DenoiserStrength f $value\$" "$sim_log" && break
        sleep 0.1
    done
    grep -q "recv /quorvel/DenoiserStrength f $value\$" "$sim_log" ||
        fail foreign "cycle $c: the program did not send back DenoiserStrength $value (the echo the foreign check relies on)"

    # Valid messages from 127.0.0.2: the program must drop them.
    sim_command "foreign 500" foreign && foreign_sent=$((foreign_sent + 500))
    sleep 1.5

    # Broken datagrams from the device's own address: nothing may change.
    before=$(footer_hash)
    sim_command "garbage 600" foreign && garbage_sent=$((garbage_sent + 600))
    sleep 1.5
    after=$(footer_hash)
    [[ "$before" == "$after" ]] || fail foreign "cycle $c: the footer (device version) changed after garbage"
    expect_state connected 3 "cycle $c after foreign and garbage"

    # Meters as fast as the socket takes them, for two seconds.
    lines=$(wc -l < "$sim_log")
    if sim_command "flood-for 2" alive; then
        floods=$((floods + 1))
        for _ in $(seq 100); do
            done_line=$(tail -n +"$((lines + 1))" "$sim_log" | grep -m1 'flood done')
            [[ -n "$done_line" ]] && break
            sleep 0.1
        done
        sent=$(sed -nE 's/.*flood done: ([0-9]+) messages.*/\1/p' <<<"$done_line")
        flood_messages=$((flood_messages + ${sent:-0}))
        note "flood: ${done_line#* }"
    fi
    expect_state connected 5 "cycle $c after the flood" || { [[ -n "$aborted" ]] && break; }

    # The fault: odd cycles the device falls silent, even cycles it reboots.
    echo "$connected_since $(qc_now)" >> "$work/connected.txt"
    fault_at=$(qc_now)
    if (( c % 2 == 1 )); then
        sim_command "silent"
        quiet_start=""
        if expect_state unreachable 9 "cycle $c silent"; then
            silent_detect+=("$(qc_since "$fault_at")")
            quiet_start=$(awk -v n="$(qc_now)" 'BEGIN { printf "%.3f", n + 0.3 }')
        fi
        [[ -n "$aborted" ]] && break
        sleep 3
        sim_command "resume"
        # No automatic reconnect: the device sends again but the status stays.
        hold_state unreachable 4 "cycle $c after resume"
        reconnect "cycle $c reconnect after silent"
    else
        sim_command "reboot 8000"
        quiet_start=""
        if expect_state unreachable 9 "cycle $c reboot"; then
            reboot_detect+=("$(qc_since "$fault_at")")
            quiet_start=$(awk -v n="$(qc_now)" 'BEGIN { printf "%.3f", n + 0.3 }')
        fi
        [[ -n "$aborted" ]] && break
        for _ in $(seq 120); do
            awk -v f="$fault_at" '$2 == "sim:" && $3 == "back" && $1 > f { found = 1 } END { exit !found }' "$sim_log" && break
            sleep 0.1
        done
        hold_state unreachable 3 "cycle $c after the reboot"
        reconnect "cycle $c reconnect after reboot"
    fi
done

# --- latency and loss: the user's changes end on the device ------------------
# 100 ms each way and 5 % of the datagrams lost both ways. The user clicks the
# first five bypass toggles one after another, at moments spread over the
# heartbeat period; a device report on its way must not undo a click, and a
# click whose datagram was lost is sent once more. Its span is left out of the
# heartbeat figures (lost requests leave gaps there on purpose).
toggle_names=(AdaptiveGainBypassed DenoiserBypassed GraphicEqBypassed HiLoCutBypassed DeEsserBypassed)
lossy_changes=0
lossy_on_device=0
lossy_flips=0
if [[ -z "$aborted" ]]; then
    echo "$connected_since $(qc_now)" >> "$work/connected.txt"
    sim_command "meters 5"
    sim_command "latency 100" lossy
    sim_command "loss 5" lossy
    note "=== latency 100 ms, loss 5 % at $(elapsed) s"
    for i in $(seq 30); do
        t=$(( i % 5 ))
        name=${toggle_names[$t]}
        before=$(sim_get "$name")
        sleep "0.$(( (i * 37) % 10 ))"
        xdotool mousemove --window "$window" $(( 84 + 216 * t )) 197 click 1 mousemove --window "$window" 5 655
        lossy_changes=$((lossy_changes + 1))
        sleep 4 # the next answers, the settle time and a resend if one is needed
        after=$(sim_get "$name")
        if [[ -n "$before" && "$after" == "$(( 1 - before ))" ]]; then
            lossy_on_device=$((lossy_on_device + 1))
        else
            note "lossy change $i: $name was $before, is $after on the device"
        fi
        reading=$(qc_link_state "$window" "$shot")
        [[ ${reading%% *} == connected ]] || { lossy_flips=$((lossy_flips + 1)); note "lossy change $i: status $reading"; }
    done
    sim_command "loss 0" lossy
    sim_command "latency 0" lossy
    lossy_lost=$(( lossy_changes - lossy_on_device ))
    # 99 %: one in a hundred may be lost for good (its datagram and the resend both dropped).
    (( lossy_lost * 100 <= lossy_changes || lossy_lost <= 1 )) ||
        fail lossy "$lossy_lost of $lossy_changes clicks did not end on the device"
    (( lossy_flips == 0 )) || fail lossy "the status left Connected $lossy_flips time(s)"
    connected_since=$(qc_now)
fi

# --- the same faults once more with "Reconnect automatically" ticked ---------
# No click from here on: the program must come back by itself. Measured from
# the device's return (resume sent, or the simulator's "back after reboot") to
# the first screenshot that shows Connected.
auto_fault()
{
    local fault=$1 since back
    echo "$connected_since $(qc_now)" >> "$work/connected.txt"
    since=$(qc_now)
    sim_command "$fault" auto || return 1
    expect_state reconnecting 9 "auto: $fault" || return 1
    if [[ "$fault" == "silent" ]]; then
        sleep 3
        back=$(qc_now)
        sim_command "resume" auto || return 1
    else
        for _ in $(seq 150); do
            back=$(awk -v f="$since" '$2 == "sim:" && $3 == "back" && $1 > f { print $1; exit }' "$sim_log")
            [[ -n "$back" ]] && break
            sleep 0.1
        done
        [[ -n "$back" ]] || { fail auto "$fault: the simulator did not come back"; return 1; }
    fi
    if ! expect_state connected 8 "auto: back after $fault"; then
        fail auto "$fault: not Connected again without a click"
        return 1
    fi
    auto_times+=("$(qc_since "$back")")
    connected_since=$(qc_now)
    note "auto: $fault, Connected $(qc_since "$back") s after the device was back"
}

declare -a auto_times=()
if [[ -z "$aborted" ]]; then
    note "tick Reconnect automatically"
    xdotool mousemove --window "$window" "$QC_RECONNECT_BOX_X" "$QC_RECONNECT_BOX_Y" click 1 mousemove --window "$window" 5 655
    sleep 0.5
    sim_command "meters 5"
    for fault in silent "reboot 8000" "reboot-forget 8000" silent "reboot 8000" "reboot-forget 8000"; do
        auto_fault "$fault" || break
        hold_state connected 3 "auto: after $fault" || break
    done
    (( ${#auto_times[@]} == 6 )) || fail auto "only ${#auto_times[@]} of 6 faults came back by themselves"
fi

if [[ -z "$aborted" ]]; then
    sim_command "meters 5"
    hold_state connected 6 "final"
    echo "$connected_since $(qc_now)" >> "$work/connected.txt"
    rss_end=$(qc_rss_kib "$program_pid")
    rss_series+=("$rss_end")
fi
run_seconds=$(elapsed)

# --- close the program as a user would -----------------------------------------
if [[ -z "$aborted" ]]; then
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail exit "the program did not end within 10 s of closing its window"
    else
        wait "$program_pid"
        code=$?
        (( code == 0 )) || fail exit "exit code $code after closing the window"
    fi
    # A debug build reports failed assertions and leaked objects on its output.
    if grep -qE 'JUCE Assertion failure|Leaked objects detected' "$work/program.log"; then
        fail exit "the program reported: $(grep -m3 -E 'JUCE Assertion failure|Leaked objects detected' "$work/program.log" | tr '\n' ';')"
    fi
    program_pid=""
else
    fail exit "not reached: $aborted"
fi
sleep 0.3

# --- what the program sent, from the simulator's log ------------------------------
# Intervals between requests inside the connected spans (first request after
# connecting excluded), and requests inside the spans while not reachable.
heartbeat=$(awk '
    FILENAME ~ /connected\.txt$/ { cs[++nc] = $1; ce[nc] = $2; next }
    FILENAME ~ /quiet\.txt$/ { qs[++nq] = $1; qe[nq] = $2; next }
    $2 == "recv" && $3 == "/quorvel/StatesUpdateRequest" || $2 == "drop" {
        t = $1
        for (i = 1; i <= nq; ++i) if (t > qs[i] && t < qe[i]) { quiet++; if ($2 == "drop") qdrop++ }
        if ($2 != "recv") next
        for (i = 1; i <= nc; ++i) if (t >= cs[i] && t <= ce[i]) {
            if (last[i] != "") { gap = t - last[i]; gaps[++ng] = gap }
            last[i] = t; inside++
        }
    }
    END {
        for (i = 1; i <= nq; ++i) quietSeconds += qe[i] - qs[i]
        # insertion sort: a few hundred gaps
        for (i = 2; i <= ng; ++i) { v = gaps[i]; j = i - 1; while (j > 0 && gaps[j] > v) { gaps[j + 1] = gaps[j]; --j } gaps[j + 1] = v }
        median = ng ? gaps[int((ng + 1) / 2)] : 0
        late = 0; for (i = 1; i <= ng; ++i) if (gaps[i] > 1.5 || gaps[i] < 0.9) late++
        printf "%d %d %.3f %.3f %.3f %d %d %.1f\n", inside, ng, median, ng ? gaps[1] : 0, ng ? gaps[ng] : 0, late, quiet + 0, quietSeconds
    }' "$work/connected.txt" "$work/quiet.txt" "$sim_log")
read -r hb_count hb_gaps hb_median hb_min hb_max hb_off hb_quiet hb_quiet_seconds <<<"$heartbeat"

if [[ -z "$aborted" ]]; then
    (( hb_gaps >= 10 )) || fail heartbeat "only $hb_gaps request intervals seen while connected"
    awk -v m="$hb_median" 'BEGIN { exit !(m >= 1.1 && m <= 1.3) }' ||
        fail heartbeat "median interval between requests $hb_median s, not 1.2 s"
    awk -v g="$hb_max" 'BEGIN { exit !(g <= 2.5) }' ||
        fail heartbeat "a gap of $hb_max s between two requests while connected (a missed beat)"
    awk -v g="$hb_min" 'BEGIN { exit !(g >= 0.6) }' ||
        fail heartbeat "two requests only $hb_min s apart"
    (( hb_quiet == 0 )) || fail heartbeat "$hb_quiet datagram(s) from the program while it showed the device as not reachable"
fi

# Every live value the program sent must be one the device reported (the two
# adaptive gain limits share their values); the foreign value never comes back.
unexplained=$(awk '
    function key(name) { return name ~ /^\/quorvel\/AdaptiveGainM(in|ax)$/ ? "AdaptiveGain" : name }
    $3 ~ /^\/quorvel\/(DenoiserStrength|LowCutFrequencyInHz|AdaptiveGainMin|AdaptiveGainMax|IntCodedGraphicEqBandGain)$/ {
        k = key($3) " " $5
        if ($2 == "send") seen[k] = 1
        else if ($2 == "recv" && !(k in seen)) print $3 " " $4 " " $5
    }' "$sim_log" | sort | uniq -c | sort -rn | head -n 5)
[[ -z "$unexplained" ]] || fail foreign "the program sent live values the device never reported: $(tr '\n' ';' <<<"$unexplained")"
foreign_back=$(grep -c 'recv /quorvel/DenoiserStrength f 0.99$' "$sim_log")
(( foreign_back == 0 )) || fail foreign "the foreign value DenoiserStrength 0.99 came back $foreign_back time(s)"
grep -q 'send /quorvel/DenoiserStrength f 0.99$' "$sim_log" &&
    fail foreign "the simulator itself reported 0.99: the foreign check proves nothing"
foreign_logged=$(awk '/ x \/quorvel\/DenoiserStrength f 0.99 from 127.0.0.2/ { n += $3 } END { print n + 0 }' "$sim_log")
(( foreign_logged == foreign_sent )) || fail foreign "the simulator logged $foreign_logged foreign datagrams, $foreign_sent asked for"
for v in "${!echo_uses[@]}"; do
    n=$(grep -c "recv /quorvel/DenoiserStrength f $v\$" "$sim_log")
    (( n == echo_uses[$v] )) || fail foreign "DenoiserStrength $v was sent back $n times, not ${echo_uses[$v]} (once per change)"
done

# --- memory ------------------------------------------------------------------
if [[ -n "$rss_first" && -n "${rss_end:-}" ]]; then
    rss_change=$(awk -v a="$rss_first" -v b="$rss_end" 'BEGIN { printf "%+.1f", 100 * (b - a) / a }')
    awk -v c="$rss_change" 'BEGIN { exit !(c <= 10 && c >= -10) }' ||
        fail memory "VmRSS $rss_first KiB after the first minute, $rss_end KiB at the end ($rss_change%)"
else
    rss_change="?"
    fail memory "no figure (run shorter than a minute or aborted: ${aborted:-})"
fi

# --- summary -----------------------------------------------------------------
stats()
{
    (( $# == 0 )) && { echo "none"; return; }
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "median %.1f s, max %.1f s (%d)", v[int((NR + 1) / 2)], v[NR], NR }'
}

echo
echo "quorvelControl fault soak: $minutes min planned, ${run_seconds} s run, $cycles cycles ($(basename "$build"))"
echo "  faults:    ${#silent_detect[@]} silent, ${#reboot_detect[@]} reboots (8 s), $floods floods ($flood_messages meter messages),"
echo "             $garbage_sent garbage datagrams, $foreign_sent datagrams from 127.0.0.2"
echo "  status:    not reachable after silent: $(stats "${silent_detect[@]}"); after reboot: $(stats "${reboot_detect[@]}")"
echo "             Connected again after Disconnect, Connect: $(stats "${reconnect_times[@]}")"
echo "  auto:      Reconnect automatically, device back -> Connected without a click: $(stats "${auto_times[@]}")"
echo "             (silent, reboot, reboot forgetting the computer address, twice each)"
echo "  heartbeat: $hb_count requests while connected, interval median $hb_median s (min $hb_min, max $hb_max; $hb_off outside 0.9..1.5 s)"
echo "             $hb_quiet datagrams in ${hb_quiet_seconds} s while shown not reachable"
echo "  foreign:   $foreign_back foreign values sent back; ${#echo_values[@]} device changes each sent back once: ${echo_values[*]}"
echo "  lossy:     $lossy_changes clicks at 100 ms latency and 5 % loss, $lossy_on_device ended on the device, $lossy_flips status flips"
echo "  memory:    VmRSS ${rss_first:-?} KiB at ${rss_first_at:-?} s, ${rss_end:-?} KiB at the end ($rss_change%), max $rss_max KiB"
echo "             VmRSS (KiB) connected with meters on, per cycle: ${rss_series[*]}"
echo
for check in "${checks[@]}"; do
    if [[ -n "${failures[$check]:-}" ]]; then
        printf 'FAIL  %s\n%s' "${title[$check]}" "${failures[$check]}"
    else
        printf 'PASS  %s\n' "${title[$check]}"
    fi
done
echo
echo "Logs: $work (events.log, sim.log with arrival times, program.log, failures/)"
if (( failure_count > 0 )); then
    echo "Result: FAIL ($failure_count failures)"
    exit 1
fi
echo "Result: PASS"
