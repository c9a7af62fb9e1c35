# Helpers for driving quorvelControl from outside: its window, its status as
# seen in screenshots, its process figures, its settings folder. Sourced by
# program_driver.sh beside it (the end-to-end tests and scripts/screenshot.sh),
# the program start test, scripts/run.sh, scripts/soak.sh and the benchmarks in bench/.
# Linux only (/proc, X11 tools).
#
# Pixel positions are those of the main window's content at its fixed size of
# 1100 x 660: the connection strip starts at y 70 below the header, its middle
# third (x 376..722) holds the connect button (y 80..107) and under it the
# status label (y 107..134).

QC_WINDOW_WIDTH=1100
QC_WINDOW_HEIGHT=660
QC_CONNECT_BUTTON_X=549
QC_CONNECT_BUTTON_Y=93
# The "Reconnect automatically" tick box, right of the connect button.
QC_RECONNECT_BOX_X=640
QC_RECONNECT_BOX_Y=93

# Real ImageMagick, even where a stand-in named convert comes first on PATH.
qc_convert()
{
    if [[ -x /usr/bin/convert ]]; then
        /usr/bin/convert "$@"
    else
        convert "$@"
    fi
}

# qc_write_settings CONFIG_HOME [--notice-off]: a settings folder that points
# the program at this machine (device and computer address 127.0.0.1).
qc_settings_writer="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/loopback-settings.sh"
qc_write_settings()
{
    "$qc_settings_writer" "$@"
}

# The same with the network notice switched off, so that nothing covers the
# window. Prints the folder for XDG_CONFIG_HOME.
qc_make_config()
{
    qc_write_settings "$1" --notice-off
    echo "$1"
}

# Succeeds when no UDP socket on this machine is bound to the port (any address).
qc_udp_port_free()
{
    local hex
    hex=$(printf ':%04X ' "$1")
    ! grep -q "$hex" /proc/net/udp /proc/net/udp6 2>/dev/null
}

# The program's ports are fixed, so the device side must get 9003 and 9005.
# Waits up to $1 seconds (default 30) for both to be free, then fails clearly.
qc_require_program_ports()
{
    local seconds=${1:-30} port busy
    for _ in $(seq $((seconds * 2))); do
        qc_udp_port_free 9003 && qc_udp_port_free 9005 && return 0
        sleep 0.5
    done
    for port in 9003 9005; do
        qc_udp_port_free "$port" || echo "UDP port $port is in use on this machine and stayed in use for $seconds s." >&2
    done
    echo "quorvelControl's device and computer ports are fixed at 9003 and 9005; stop whatever holds them" >&2
    echo "(another simulator, test or program instance) and try again." >&2
    return 1
}

# Sets the array QC_ISOLATE to a command prefix that runs a command in a
# network namespace of its own with its loopback up, when this machine allows
# it: there the fixed ports cannot collide with another run of the program or
# the simulator, and nothing can leave the machine. Empty when not possible
# (or QC_SHARED_LOOPBACK=1); then the machine's loopback is used.
qc_private_loopback_prefix()
{
    QC_ISOLATE=()
    [[ "${QC_SHARED_LOOPBACK:-}" == 1 ]] && return 0
    command -v unshare >/dev/null && command -v ip >/dev/null || return 0
    unshare -n ip link set lo up 2>/dev/null || return 0
    QC_ISOLATE=(unshare -n bash -c 'ip link set lo up && exec "$@"' private-loopback)
}

# The main window of the program with pid $1 (or its window titled $2), if it
# is shown: the visible one at the main window's size, since the alert windows
# carry the same name. Prints its id.
qc_main_window()
{
    local pid=$1 title=${2:-quorvelControl} id
    for id in $(xdotool search --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null); do
        if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: ${QC_WINDOW_WIDTH}x${QC_WINDOW_HEIGHT}\$"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Waits up to $2 seconds for the program with pid $1 to show its main window
# (or the window titled $3); prints the window id.
qc_find_window()
{
    local pid=$1 seconds=$2 title=${3:-quorvelControl} deadline window
    deadline=$(( $(date +%s) + seconds ))
    while (( $(date +%s) < deadline )); do
        kill -0 "$pid" 2>/dev/null || return 1
        window=$(qc_main_window "$pid" "$title") || true
        if [[ -n "$window" ]]; then
            echo "$window"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Number of the program's visible top-level windows that are not the main
# window (the program's alert windows: errors, notices).
qc_other_windows()
{
    local pid=$1 main=$2
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vcx "$main" || true
}

qc_screenshot()
{
    import -silent -window "$1" "png:$2"
}

# Pixel statistics of a region of a screenshot: for each of the program's two
# signal colours (green 7dfb4c, pink ea33eb) the count of pixels of that hue
# and their horizontal extent. Prints "green N MINX MAXX pink N MINX MAXX".
qc_region_colours()
{
    local image=$1 geometry=$2
    qc_convert "$image" -crop "$geometry" +repage -depth 8 txt:- | awk '
        # By hue, not exact value: a focused or hovered button is drawn more or
        # less saturated than its colour, and text edges are blended.
        function greenish(r, g, b) { return g > 150 && r < g - 60 && b < g - 60 }
        function pinkish(r, g, b) { return r > 150 && b > 150 && g < r - 80 && g < b - 80 }
        /^[0-9]+,[0-9]+:/ {
            split($1, xy, /[,:]/); x = xy[1] + 0
            if (! match($0, /\([0-9]+,[0-9]+,[0-9]+/)) next
            split(substr($0, RSTART + 1, RLENGTH - 1), c, ","); r = c[1]; g = c[2]; b = c[3]
            if (greenish(r, g, b)) { ng++; if (gmin == "" || x < gmin) gmin = x; if (x > gmax) gmax = x }
            if (pinkish(r, g, b)) { np++; if (pmin == "" || x < pmin) pmin = x; if (x > pmax) pmax = x }
        }
        END { printf "green %d %d %d pink %d %d %d\n", ng, gmin + 0, gmax + 0, np, pmin + 0, pmax + 0 }'
}

# The link as the window shows it, from one screenshot file: the status label's
# colour (green only when connected) and width (the "not reachable" text is far
# wider than the others, "Reconnecting to quorvel..." wider than "Status:
# Connecting..."), and the connect button's colour (green "Connect", pink
# "Disconnect"). Prints connected, connecting, disconnected, unreachable,
# reconnecting or unknown, then the raw figures.
qc_link_state_of_image()
{
    local image=$1 label button lg lp lmin lmax bg bp state=unknown
    label=$(qc_region_colours "$image" 338x25+380+108)
    button=$(qc_region_colours "$image" 117x23+491+82)
    read -r _ lg _ _ _ lp lmin lmax <<<"$label"
    read -r _ bg _ _ _ bp _ _ <<<"$button"
    if (( lg > 30 && lp < 5 && bp > bg )); then
        state=connected
    elif (( lp > 30 && lg < 5 )); then
        if (( lmax - lmin > 250 )); then
            (( bp > bg )) && state=unreachable
        elif (( bg > bp )); then
            state=disconnected
        elif (( lmax - lmin > 170 )); then
            state=reconnecting
        else
            state=connecting
        fi
    fi
    echo "$state label[$label] button[$button]"
}

qc_link_state()
{
    local window=$1 shot=$2
    qc_screenshot "$window" "$shot" || { echo "unknown (no screenshot)"; return; }
    qc_link_state_of_image "$shot"
}

# Clicks the connect button, then moves the pointer to an empty corner so the
# button is not drawn in its hover colour.
qc_click_connect_button()
{
    xdotool mousemove --window "$1" "$QC_CONNECT_BUTTON_X" "$QC_CONNECT_BUTTON_Y" click 1 \
        mousemove --window "$1" 5 655
}

# Waits up to $3 seconds (decimal) until the window shows link state $2,
# keeping the last screenshot in $4 (a temporary file when not given).
# Prints the seconds it took and the last reading; fails on timeout.
qc_wait_link_state()
{
    local window=$1 wanted=$2 seconds=$3 shot=${4:-} start reading elapsed temporary=""
    if [[ -z "$shot" ]]; then
        temporary=$(mktemp --suffix=.png)
        shot=$temporary
    fi
    start=$(qc_now)
    while :; do
        reading=$(qc_link_state "$window" "$shot")
        elapsed=$(qc_since "$start")
        if [[ ${reading%% *} == "$wanted" ]]; then
            echo "$elapsed $reading"
            [[ -n "$temporary" ]] && rm -f "$temporary"
            return 0
        fi
        if awk -v e="$elapsed" -v s="$seconds" 'BEGIN { exit !(e > s) }'; then
            echo "$elapsed $reading"
            [[ -n "$temporary" ]] && rm -f "$temporary"
            return 1
        fi
        sleep 0.2
    done
}

# Seconds since the epoch with milliseconds, and the seconds since such a time.
qc_now()
{
    printf '%.3f' "$EPOCHREALTIME"
}

qc_since()
{
    awk -v a="$1" -v b="$(qc_now)" 'BEGIN { printf "%.2f", b - a }'
}

qc_rss_kib()
{
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null
}

# User plus system CPU time of a process, in clock ticks.
qc_cpu_ticks()
{
    # The command name may hold spaces; the fields after it are fixed.
    sed -E 's/^.*\) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# Copies standard input to standard output with the time of arrival in front of
# each line (seconds since the epoch, microseconds), for logs without times.
qc_stamp_lines()
{
    local line
    while IFS= read -r line; do
        printf '%s %s\n' "$EPOCHREALTIME" "$line"
    done
}

# Closes the program as a user would (Alt+F4 on its window) and waits up to
# 10 s for it to end; kills it if it does not. Sets QC_CLOSED to "exit N" or
# "killed". Call it in the shell that started the program (not in $(...)),
# so that its exit code can be collected.
qc_close_program()
{
    local pid=$1 window=$2
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 >/dev/null 2>&1
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        QC_CLOSED="killed"
        return 1
    fi
    wait "$pid" 2>/dev/null
    QC_CLOSED="exit $?"
}
