#!/usr/bin/env bash
# Starts the real program with a fresh settings folder, waits for its window,
# closes the window as a user would and expects a clean exit.
set -euo pipefail
# shellcheck source=scripts/lib/program_ui.sh
source "$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/program_ui.sh"
program=$1
config=$(mktemp -d)
pid=""

# Whatever happens, the program must not outlive the test: a leftover window
# would sit on the display the next GUI test uses.
cleanup()
{
    [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null
    rm -rf "$config"
}
trap cleanup EXIT

XDG_CONFIG_HOME="$config" "$program" & pid=$!

# The first-start notice has the program's name too; the main window is the
# one of 1100 x 660.
if ! window=$(qc_find_window "$pid" 30); then
    kill -0 "$pid" 2>/dev/null || { echo "the program exited before showing its window"; exit 1; }
    echo "no 1100x660 window appeared within 30 s"
    exit 1
fi
xdotool getwindowgeometry "$window" || true

# A fresh settings folder brings the network-security notice; closing the
# main window while it shows must still end the program.
notice=""
for _ in $(seq 300); do
    if [[ $(xdotool search --onlyvisible --pid "$pid" --name '^quorvelControl$' 2>/dev/null | wc -l) -ge 2 ]]; then
        notice=shown
        break
    fi
    sleep 0.1
done
[[ -n "$notice" ]] || { echo "the network-security notice did not appear within 30 s"; exit 1; }

# The window manager's close request, as its title-bar button sends it. (A key
# press would depend on the window manager having grabbed its keys already.)
# Right after a window appears, openbox now and then passes no close message on
# to the program at all (seen under the virtual display with a debugger on the
# program), so the request is repeated a few times, as a user would click again.
for attempt in 1 2 3; do
    wmctrl -i -c "$window"
    for _ in $(seq 30); do
        kill -0 "$pid" 2>/dev/null || break 2
        sleep 0.1
    done
done

if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit after its window was closed ($attempt close requests)"
    exit 1
fi
echo "closed after $attempt close request(s)"

status=0
wait "$pid" || status=$?
pid=""
echo "exit code $status"
exit "$status"
