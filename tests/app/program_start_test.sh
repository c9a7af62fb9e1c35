#!/usr/bin/env bash
# Starts the real program with a fresh settings folder, waits for its window,
# closes the window as a user would and expects a clean exit.
set -euo pipefail
program=$1
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT

XDG_CONFIG_HOME="$config" "$program" & pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^quorvelControl$' | head -n 1)
[[ -n "$window" ]] || { echo "no window appeared"; kill "$pid"; exit 1; }

geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry"
grep -q 'Geometry: 1100x660' <<<"$geometry" || { echo "unexpected window size"; kill "$pid"; exit 1; }

xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4

for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit after its window was closed"
    kill -9 "$pid"
    exit 1
fi

wait "$pid"
echo "exit code $?"
