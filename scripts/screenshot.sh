#!/usr/bin/env bash
# Makes docs/quorvelControl.png for the README: the real program connected to
# the device simulator on 127.0.0.1 (notice dismissed, status green, the
# device's states shown), captured from the display with its title bar.
# Then opens the traffic window with Ctrl+T, lets one datagram arrive from a
# foreign address (127.0.0.2) and captures that window as docs/traffic.png.
# The program runs with --osc-log; the log must hold the connect sequence.
#
#   scripts/screenshot.sh [BUILD_FOLDER]     (default: build)
#
# Installs what is missing and builds the program and the simulator first.
# Uses a throw-away settings folder; needs the UDP ports 9003 and 9005 free.
# Runs under a virtual display (Xvfb + openbox) when there is none, so the
# picture does not depend on the desktop it is started from.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${1:-build}
out="$root/docs/quorvelControl.png"
traffic_out="$root/docs/traffic.png"

if [[ "${QC_SCREENSHOT_INNER:-}" != 1 ]]; then
    scripts/setup-deps.sh
    if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
        cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    fi
    cmake --build "$build_dir" --target quorvelControl quorvelDeviceSim -j"$(nproc)" >/dev/null
    # Always a fresh virtual screen of a known size, never the user's desktop;
    # wide enough for the traffic window at its usual size beside the main window.
    exec env -u DISPLAY QC_SCREENSHOT_INNER=1 QC_VIRTUAL_SCREEN=3200x1000 scripts/with-display.sh bash "$0" "$build_dir"
fi

program=$(find "$build_dir/quorvelControl_artefacts" -type f -name quorvelControl -perm -u+x | head -n 1)
simulator="$build_dir/sim/quorvelDeviceSim"

# shellcheck source=scripts/lib/program_driver.sh
source "$root/scripts/lib/program_driver.sh"
e2e_setup_work
trap 'e2e_cleanup; rm -rf "$e2e_work"' EXIT

e2e_claim_ports
# No meters: the same picture every time.
e2e_start_sim "$simulator" --meter-rate 0
e2e_write_settings "$e2e_work/config"
e2e_start_program "$program" "$e2e_work/config" --osc-log "$e2e_work/osc.log"
e2e_dismiss_notice || { echo "the network-security notice did not appear or close" >&2; exit 1; }
e2e_connect || { echo "the program did not connect to the simulator" >&2; exit 1; }
# Let the hardware-gain display take its first sample (every 4 s).
sleep 4.5
wait_until 10 screen_connected || { echo "the program lost the simulator" >&2; exit 1; }

# The window with the window manager's frame (title bar) around it.
read -r left right top bottom < <(xprop -id "$e2e_window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')
mkdir -p "$(dirname "$out")"
screenshot "$e2e_work/screen.png"
convert "$e2e_work/screen.png" \
    -crop "$((QC_WINDOW_WIDTH + left + right))x$((QC_WINDOW_HEIGHT + top + bottom))+$((e2e_win_x - left))+$((e2e_win_y - top))" \
    +repage -strip -define png:exclude-chunks=date,time "$out"

# The traffic window: Ctrl+T in the main window.
xdotool windowactivate --sync "$e2e_window" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+t
traffic_window=""
find_traffic_window() { traffic_window=$(xdotool search --all --onlyvisible --pid "$e2e_program_pid" --name '^Traffic$' 2>/dev/null | head -n 1); [[ -n "$traffic_window" ]]; }
wait_until 10 find_traffic_window || { echo "Ctrl+T did not open the traffic window" >&2; exit 1; }

# The traffic window with the window manager's frame (title bar) around it;
# read now, so that the picture follows the refused datagram at once.
sleep 0.5
read -r t_left t_right t_top t_bottom < <(xprop -id "$traffic_window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')
read -r t_x t_y < <(window_origin "$traffic_window")
read -r t_w t_h < <(window_size "$traffic_window")

# A few heartbeats with their answers; then, right after an answer, one
# datagram the program refuses, so it is the newest row in the picture.
sleep 2
requests() { grep -c $'\t/quorvel/StatesUpdateRequest\t' "$e2e_work/osc.log" || true; }
seen=$(requests)
more_requests() { [[ $(requests) -gt $seen ]]; }
wait_until 5 more_requests || true
sleep 0.3
python3 - "$QC_COMPUTER_PORT" <<'PY'
import socket, struct, sys
def padded(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.2", 0))
s.sendto(padded("/quorvel/PreAmpState") + padded(",i") + struct.pack(">i", 2), ("127.0.0.1", int(sys.argv[1])))
PY
sleep 0.4
screenshot "$e2e_work/traffic.png"
convert "$e2e_work/traffic.png" \
    -crop "$((t_w + t_left + t_right))x$((t_h + t_top + t_bottom))+$((t_x - t_left))+$((t_y - t_top))" \
    +repage -strip -define png:exclude-chunks=date,time "$traffic_out"

e2e_close_window || true

# The log has the connect sequence: the host address, the state request and the answers.
for needle in $'\tto device\t[^\t]*\t/quorvel/OscHostIpAddress\t' $'\tto device\t[^\t]*\t/quorvel/StatesUpdateRequest\t' \
              $'\tfrom device\t[^\t]*\t/quorvel/QuorvelerVersion\t' $'\tdropped\t127.0.0.2:'; do
    grep -qP "$needle" "$e2e_work/osc.log" || { echo "the OSC log lacks $needle" >&2; exit 1; }
done
echo "$out"
echo "$traffic_out"
