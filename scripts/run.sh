#!/usr/bin/env bash
# Installs what is missing, builds the program and the simulator (nothing
# else), and starts quorvelControl with a demo settings folder
# (build/demo-config), so the user's own settings are never touched, next to
# the device simulator on 127.0.0.1 (ports 9003/9005), so that pressing Connect
# reaches a device. Without a display it runs under a virtual
# one and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup-deps.sh
# Only what runs here: the tests and benchmarks wait for scripts/test.sh.
QC_BUILD_TARGETS="quorvelControl quorvelDeviceSim" scripts/build.sh build

program=$(find build/quorvelControl_artefacts -type f -name quorvelControl -perm -u+x | head -n 1)
[[ -x "$program" ]] || { echo "quorvelControl was not built" >&2; exit 1; }

demo_config="$root/build/demo-config"
scripts/loopback-settings.sh "$demo_config"

# The simulator plays the quorvel on this machine and stops with the program.
sim="$root/build/sim/quorvelDeviceSim"
sim_log="$root/build/quorvelDeviceSim.log"
sim_pid=""
stop_sim()
{
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap stop_sim EXIT
"$sim" --listen-address 127.0.0.1 --device-port 9003 --computer-port 9005 --no-stdin >"$sim_log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
    grep -q "sim: ready" "$sim_log" && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
done
if grep -q "sim: ready" "$sim_log"; then
    echo "Device simulator listening on 127.0.0.1:9003 (log: $sim_log): press Connect in the program."
else
    echo "The device simulator did not start (is port 9003 in use? see $sim_log); starting the program without it." >&2
    stop_sim
    sim_pid=""
fi

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    echo "Starting quorvelControl (settings in $demo_config)"
    XDG_CONFIG_HOME="$demo_config" "$program"
    exit 0
fi

echo "No display: running quorvelControl under a virtual display (Xvfb)."
shot="$root/build/quorvelControl-screenshot.png"
XDG_CONFIG_HOME="$demo_config" scripts/with-display.sh bash -c '
    source scripts/lib/program_ui.sh
    program=$1 shot=$2
    "$program" & pid=$!

    # The main window is the 1100 x 660 one of this process (alert windows share its name).
    window=$(qc_find_window "$pid" 30) || window=""

    if [[ -z "$window" ]]; then
        echo "The window did not appear." >&2
        kill "$pid" 2>/dev/null || true
        exit 1
    fi

    sleep 4
    # The screen cut to the window and its frame (the notice above it included).
    x=$(xwininfo -id "$window" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(xwininfo -id "$window" | sed -n "s/.*Absolute upper-left Y: *//p")
    read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed "s/.*= *//; s/,/ /g")
    import -window root -crop "$((1100 + left + right))x$((660 + top + bottom))+$((x - left))+$((y - top))" +repage "$shot"
    echo "Screenshot of the window: $shot"
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || kill "$pid" 2>/dev/null || true
    wait "$pid"
' run "$program" "$shot"
