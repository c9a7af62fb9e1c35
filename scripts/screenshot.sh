#!/usr/bin/env bash
# Makes docs/quorvelControl.png for the README: the real program connected to
# the device simulator on 127.0.0.1 (notice dismissed, status green, the
# device's states shown), captured from the display with its title bar.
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

if [[ "${QC_SCREENSHOT_INNER:-}" != 1 ]]; then
    scripts/setup-deps.sh
    if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
        cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    fi
    cmake --build "$build_dir" --target quorvelControl quorvelDeviceSim -j"$(nproc)" >/dev/null
    # Always a fresh virtual screen of a known size, never the user's desktop.
    exec env -u DISPLAY QC_SCREENSHOT_INNER=1 scripts/with-display.sh bash "$0" "$build_dir"
fi

program=$(find "$build_dir/quorvelControl_artefacts" -type f -name quorvelControl -perm -u+x | head -n 1)
simulator="$build_dir/sim/quorvelDeviceSim"

# shellcheck source=tests/e2e/driver.sh
source "$root/tests/e2e/driver.sh"
e2e_setup_work
trap 'e2e_cleanup; rm -rf "$e2e_work"' EXIT

e2e_claim_ports
# No meters: the same picture every time.
e2e_start_sim "$simulator" --meter-rate 0
e2e_write_settings "$e2e_work/config"
e2e_start_program "$program" "$e2e_work/config"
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
e2e_close_window || true
echo "$out"
