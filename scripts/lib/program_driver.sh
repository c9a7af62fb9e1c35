# shellcheck shell=bash disable=SC2086
# (Coordinates are kept as "X Y" strings and split into arguments on purpose.)
#
# Drives the real quorvelControl window on an X display, next to the device
# simulator on loopback: starts both, clicks, answers alerts, reads the screen
# and stops everything again. Sourced by the end-to-end tests (through
# tests/e2e/driver.sh) and by scripts/screenshot.sh.
#
# The program's ports are fixed (device 9003, computer 9005: the fields are
# display-only), so the simulator has to take 9003 and the program binds 9005.
# When either port is busy (another end-to-end run, scripts/run.sh, a real
# OSC tool), we wait a little for it to come free and then stop with a clear
# message instead of talking to a stranger. Nothing is ever sent outside
# 127.0.0.0/8: the simulator listens on 127.0.0.1 and refuses other peers.
#
# Every wait is bounded; every process started here is stopped by e2e_cleanup.
#
# The settings folder, finding the window, the connect button and reading the
# link status come from program_ui.sh beside this file, shared with the soak
# and the benchmarks.

# shellcheck source=scripts/lib/program_ui.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/program_ui.sh"

QC_DEVICE_PORT=9003
QC_COMPUTER_PORT=9005

# The main component fills the window's client area at its default 1100 x 660;
# places are in window coordinates, from the layout of the sections.
QC_BYPASS_RECT="30 154 1040 70"  # effect bypass panel, under the cover while unlinked

QC_PRESET_BOX_XY="987 35" # header preset box

# Alert windows are 420 x 200; their middle button ("Ok", "Apply Now", ...).
QC_ALERT_OK_XY="210 177"

QC_GREEN="125 251 76" # lit apply button

e2e_work=""
e2e_sim_pid=""
e2e_sim_log=""
e2e_sim_control_port=""
e2e_program_pid=""
e2e_window=""
e2e_win_x=0
e2e_win_y=0

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds, at most SECONDS.
wait_until()
{
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    while true; do
        if "$@"; then
            return 0
        fi
        if ((SECONDS >= deadline)); then
            return 1
        fi
        sleep 0.2
    done
}

e2e_setup_work()
{
    e2e_work=$(mktemp -d "${TMPDIR:-/tmp}/qc-e2e.XXXXXX")
}

# Returns non-zero with a message when the fixed ports stay taken for 20 s.
e2e_claim_ports()
{
    qc_require_program_ports 20
}

sim_ready() { grep -q '^sim: ready' "$e2e_sim_log"; }

# e2e_start_sim SIM_BINARY [extra options...]
e2e_start_sim()
{
    local sim=$1
    shift
    e2e_sim_log="$e2e_work/sim.log"
    "$sim" --listen-address 127.0.0.1 --device-port "$QC_DEVICE_PORT" --computer-port "$QC_COMPUTER_PORT" \
        --control-port 0 --no-stdin --log "$@" >"$e2e_sim_log" 2>&1 </dev/null &
    e2e_sim_pid=$!
    if ! wait_until 10 sim_ready; then
        echo "the simulator did not start:" >&2
        cat "$e2e_sim_log" >&2
        return 1
    fi
    e2e_sim_control_port=$(sed -n 's/^sim: ready .* control=127\.0\.0\.1:\([0-9]*\).*/\1/p' "$e2e_sim_log" | head -n 1)
    [[ -n "$e2e_sim_control_port" ]]
}

sim_answer_after()
{
    tail -n +"$1" "$e2e_sim_log" | grep -E -m 1 '^sim: (ok|error)'
}

# sim_command TEXT: one command to the simulator's control port (loopback).
# The simulator also writes its "ok ..." or "error ..." answer to its log,
# which is read here (bash cannot read a whole datagram). Fails unless "ok".
sim_command()
{
    local mark reply
    mark=$(($(sim_log_lines) + 1))
    printf '%s' "$1" >"/dev/udp/127.0.0.1/$e2e_sim_control_port"
    wait_until 5 sim_answer_after "$mark" >/dev/null || { echo "no answer to: $1"; return 1; }
    reply=$(sim_answer_after "$mark")
    printf '%s\n' "${reply#sim: }"
    [[ "$reply" == "sim: ok"* ]]
}

# sim_log_count PATTERN [FROM_LINE]: matching lines of the simulator's log.
sim_log_count()
{
    tail -n +"${2:-1}" "$e2e_sim_log" | grep -c -E -- "$1" || true
}
sim_log_has() { [[ $(sim_log_count "$1" "${2:-1}") -gt 0 ]]; }
sim_log_lines() { wc -l <"$e2e_sim_log"; }

# sim_state NAME: the simulator's current value of a state, from "status".
sim_state()
{
    local mark
    mark=$(($(sim_log_lines) + 1))
    sim_command status >/dev/null || return 1
    tail -n +"$mark" "$e2e_sim_log" | sed -n "s/^sim: state $1 //p" | tail -n 1
}

# e2e_write_settings CONFIG_HOME: a settings file with both addresses on
# loopback; the network notice stays on, the test answers it.
e2e_write_settings()
{
    qc_write_settings "$1"
}

window_size()
{
    xdotool getwindowgeometry --shell "$1" 2>/dev/null | sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -sd' '
}

find_main_window()
{
    e2e_window=$(qc_main_window "$e2e_program_pid")
}

# e2e_start_program PROGRAM CONFIG_HOME [PROGRAM ARGUMENTS...]
# Windows of any other program instance: one left on the display (by a test
# that died, say) could take the clicks meant for the one under test.
other_program_windows()
{
    xdotool search --onlyvisible --name '^quorvelControl$' 2>/dev/null || true
}

e2e_start_program()
{
    local others
    others=$(other_program_windows)
    if [[ -n "$others" ]]; then
        echo "another quorvelControl window is on the display: $others" >&2
        return 1
    fi
    XDG_CONFIG_HOME="$2" "$1" "${@:3}" >"$e2e_work/program.log" 2>&1 </dev/null &
    e2e_program_pid=$!
    if ! wait_until 30 find_main_window; then
        echo "the program's window did not appear" >&2
        return 1
    fi
    e2e_refresh_window_origin
}

# xdotool's getwindowgeometry counts the window manager's title bar twice
# under a reparenting window manager; xwininfo gives the true client origin.
window_origin()
{
    xwininfo -id "$1" 2>/dev/null |
        sed -n 's/^ *Absolute upper-left X: *//p; s/^ *Absolute upper-left Y: *//p' | paste -sd' '
}

e2e_refresh_window_origin()
{
    read -r e2e_win_x e2e_win_y < <(window_origin "$e2e_window")
}

program_running() { kill -0 "$e2e_program_pid" 2>/dev/null; }

# pointer_to SCREEN_X SCREEN_Y: moves the pointer and waits until it is there.
# (xdotool's --sync waits for a motion, so it would hang on the spot itself.)
pointer_to()
{
    local here
    here=$(xdotool getmouselocation --shell | sed -n 's/^X=//p; s/^Y=//p' | paste -sd' ')
    if [[ "$here" == "$1 $2" ]]; then
        return 0
    fi
    timeout 5 xdotool mousemove --sync "$1" "$2"
}

# click_screen SCREEN_X SCREEN_Y
click_screen()
{
    pointer_to "$1" "$2" && xdotool click 1
}

# click X Y: a left click at window coordinates of the main window.
click() { click_screen $((e2e_win_x + $1)) $((e2e_win_y + $2)); }

# drag X1 X2 Y: press at X1, move in steps to X2 on the same row, release.
drag()
{
    local from=$1 to=$2 y=$3 step i
    pointer_to $((e2e_win_x + from)) $((e2e_win_y + y))
    xdotool mousedown 1
    step=$(((to - from) / 8))
    for i in 1 2 3 4 5 6 7; do
        pointer_to $((e2e_win_x + from + i * step)) $((e2e_win_y + y))
        sleep 0.05
    done
    pointer_to $((e2e_win_x + to)) $((e2e_win_y + y))
    xdotool mouseup 1
}

# Visible windows of the program other than the main one, as "id x y w h".
program_popups()
{
    local id
    for id in $(xdotool search --onlyvisible --pid "$e2e_program_pid" 2>/dev/null); do
        [[ "$id" == "$e2e_window" ]] && continue
        printf '%s %s %s\n' "$id" "$(window_origin "$id")" "$(window_size "$id")"
    done
}

# The program's alert windows (always 420 x 200); sets e2e_alert_x/_y.
e2e_alert_x=0
e2e_alert_y=0
find_alert()
{
    local line
    line=$(program_popups | awk '$4 == 420 && $5 == 200' | head -n 1)
    [[ -n "$line" ]] || return 1
    read -r _ e2e_alert_x e2e_alert_y _ _ <<<"$line"
}
no_alert() { ! find_alert; }

# click_alert X Y: a click at coordinates of the open alert window.
click_alert()
{
    find_alert || return 1
    click_screen $((e2e_alert_x + $1)) $((e2e_alert_y + $2))
}

# answer_alert X Y: waits for an alert, clicks the button at X Y, waits for it to go.
answer_alert()
{
    wait_until 15 find_alert || { echo "no alert window appeared"; return 1; }
    sleep 0.3 # let it finish painting and take input
    click_alert "$1" "$2"
    wait_until 10 no_alert || { echo "the alert window did not close"; return 1; }
}

# screenshot FILE: the whole virtual screen as PNG.
screenshot() { import -window root "$1"; }

# region_count FILE X Y W H "R G B": pixels of a window-relative rectangle
# that lie within 40 of the colour in every channel.
region_count()
{
    local file=$1 x=$2 y=$3 w=$4 h=$5
    convert "$file" -crop "${w}x${h}+$((e2e_win_x + x))+$((e2e_win_y + y))" +repage -depth 8 txt:- |
        awk -v c="$6" '
            BEGIN { split(c, want, " "); n = 0 }
            /^[0-9]+,[0-9]+:/ {
                match($0, /\([0-9]+,[0-9]+,[0-9]+/)
                split(substr($0, RSTART + 1, RLENGTH - 1), p, ",")
                near = 1
                for (i = 1; i <= 3; i++) if (p[i] - want[i] >= 40 || want[i] - p[i] >= 40) near = 0
                n += near
            }
            END { print n }'
}

# region_brightest FILE X Y W H: the highest channel value (0-255) in the rectangle.
region_brightest()
{
    local file=$1 x=$2 y=$3 w=$4 h=$5
    convert "$file" -crop "${w}x${h}+$((e2e_win_x + x))+$((e2e_win_y + y))" +repage \
        -separate -evaluate-sequence max -format '%[fx:round(255*maxima)]' info:
}

# The preset box's pop-up menu: a small window of its own (alerts are 420 x
# 200, dialogs bigger). What a choice opens may bring small windows of its own,
# so the menu is followed by its id.
e2e_menu=""
menu_open()
{
    e2e_menu=$(program_popups | awk '!($4 == 420 && $5 == 200) && $4 < 400 && $5 < 400 { print $1 }' | head -n 1)
    [[ -n "$e2e_menu" ]]
}
menu_closed() { ! program_popups | awk '{ print $1 }' | grep -qx "$e2e_menu"; }

# choose_from_preset_box UP_PRESSES: opens the box, walks up from its end.
choose_from_preset_box()
{
    local i
    click $QC_PRESET_BOX_XY
    wait_until 10 menu_open || return 1
    sleep 0.3
    for ((i = 0; i < $1; ++i)); do xdotool key Up; done
    xdotool key Return
    wait_until 10 menu_closed
}

# same_number A B: two settings values are the same number (the device's float
# comes back through a double, so the texts may differ).
same_number() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(a != "" && b != "" && d < 0.0005 && d > -0.0005) }'; }

# The state of the screen, from fresh screenshots: the link as the window
# shows it (connected, connecting, disconnected, unreachable, reconnecting or
# unknown) and whether the cover is up.
e2e_link_state=""
e2e_cover_visible=""
read_screen()
{
    local shot="$e2e_work/poll.png" reading
    # The window manager may still be placing the window (slow starts, e.g. under
    # sanitizers), so its origin is read again with every look.
    e2e_refresh_window_origin
    reading=$(qc_link_state "$e2e_window" "$e2e_work/status.png")
    e2e_link_state=${reading%% *}
    screenshot "$shot" || return 1
    # The cover (background at 80 % opacity) keeps every pixel of the panels
    # below it dark; uncovered, their white texts and lit LEDs are bright.
    if (($(region_brightest "$shot" $QC_BYPASS_RECT) < 110)); then e2e_cover_visible=yes; else e2e_cover_visible=no; fi
}

screen_connected()
{
    read_screen && [[ $e2e_link_state == connected && $e2e_cover_visible == no ]]
}
screen_unreachable()
{
    read_screen && [[ $e2e_link_state == unreachable && $e2e_cover_visible == yes ]]
}
screen_disconnected()
{
    read_screen && [[ $e2e_link_state == disconnected && $e2e_cover_visible == yes ]]
}

# Dismisses the network-security notice with "Ok".
e2e_dismiss_notice() { answer_alert $QC_ALERT_OK_XY; }

# Connect and wait for the green status with the cover gone.
e2e_connect()
{
    qc_click_connect_button "$e2e_window"
    wait_until 20 screen_connected
}

# Disconnect (the same button) and wait for "Status: Disconnected" under the cover.
e2e_disconnect()
{
    qc_click_connect_button "$e2e_window"
    wait_until 10 screen_disconnected
}

program_exited() { ! program_running; }

# Closes the main window as a user would (the window manager's alt+F4).
e2e_close_window()
{
    xdotool windowactivate --sync "$e2e_window" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers alt+F4
    wait_until 15 program_exited
}

# Closes the window with Alt+F4 and reaps the program, setting e2e_exit_code;
# fails when it is still running 15 s later.
e2e_exit_code=""
e2e_quit()
{
    e2e_close_window || return 1
    wait "$e2e_program_pid"
    e2e_exit_code=$?
    e2e_program_pid=""
}

e2e_cleanup()
{
    local pid
    for pid in "$e2e_program_pid" "$e2e_sim_pid"; do
        [[ -n "$pid" ]] || continue
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
    e2e_program_pid=""
    e2e_sim_pid=""
}
