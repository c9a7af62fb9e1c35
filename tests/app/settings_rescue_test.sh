#!/usr/bin/env bash
# Starts the real program with a settings file that hangs JUCE's XML parser
# (a processing instruction inside the root element). The program must still
# show its window, keep the old file as quorvelControl.settings.bad, tell the
# user in an alert window, and quit cleanly writing a fresh settings file.
set -euo pipefail
program=$1
config=$(mktemp -d)
pid=""

cleanup()
{
    [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null
    rm -rf "$config"
}
trap cleanup EXIT

folder="$config/quorvelControl"
mkdir -p "$folder"
hazard='<PROPERTIES><VALUE name="persist.quorvel.ip" val="10.1.2.3"/><?x?>y</PROPERTIES>'
printf '%s' "$hazard" >"$folder/quorvelControl.settings"

XDG_CONFIG_HOME="$config" "$program" & pid=$!

# The main window is the one of 1100 x 660; the alert windows carry the same name.
window=""
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { echo "the program exited before showing its window"; exit 1; }
    for id in $(xdotool search --onlyvisible --pid "$pid" --name '^quorvelControl$' 2>/dev/null || true); do
        geometry=$(xdotool getwindowgeometry "$id" 2>/dev/null) || continue
        if grep -q 'Geometry: 1100x660' <<<"$geometry"; then
            window=$id
            break
        fi
    done
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "no 1100x660 window appeared within 30 s (a hang at start?)"; exit 1; }

[[ "$(cat "$folder/quorvelControl.settings.bad")" == "$hazard" ]] || { echo "the old file was not kept as quorvelControl.settings.bad"; exit 1; }
[[ ! -e "$folder/quorvelControl.settings" ]] || { echo "the unreadable file is still in place"; exit 1; }

# Main window, the settings notice and (defaults: nothing suppressed) the network notice.
shown=0
for _ in $(seq 100); do
    shown=$(xdotool search --onlyvisible --pid "$pid" --name '^quorvelControl$' 2>/dev/null | wc -l)
    [[ "$shown" -ge 3 ]] && break
    sleep 0.1
done
[[ "$shown" -ge 3 ]] || { echo "expected the main window and two notices, saw $shown window(s)"; exit 1; }
echo "window shown, old file kept, $shown windows"

# Closed as by the title-bar button; repeated, since openbox sometimes drops the first request.
for attempt in 1 2 3; do
    wmctrl -i -c "$window"
    for _ in $(seq 30); do
        kill -0 "$pid" 2>/dev/null || break 2
        sleep 0.1
    done
done
kill -0 "$pid" 2>/dev/null && { echo "the program did not quit after its window was closed"; exit 1; }

status=0
wait "$pid" || status=$?
pid=""
[[ "$status" == 0 ]] || { echo "exit code $status"; exit 1; }

# The run wrote fresh defaults; the kept copy is untouched.
grep -q 'name="persist.quorvel.ip" val="192.168.1.250"' "$folder/quorvelControl.settings" \
    || { echo "no fresh settings file with the default address"; cat "$folder/quorvelControl.settings"; exit 1; }
[[ "$(cat "$folder/quorvelControl.settings.bad")" == "$hazard" ]] || { echo "the kept file changed"; exit 1; }
echo "clean exit, fresh settings written"
