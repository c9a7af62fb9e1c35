#!/usr/bin/env bash
# The device link knows no window: no file in src/link/ includes a header from
# the GUI rooms or the traffic window (the traffic recorder and its events lie
# below the link and may be included). Prints the offending lines and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

forbidden='(alerts|panels|look|access|app|connection|presets|devices)/|traffic/Traffic(Window|Component|Monitor|Rows|Counters|LogFile)\.h'
offending=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($forbidden)" src/link || true)

if [[ -n "$offending" ]]; then
    echo "check-rooms: the device link (src/link) includes GUI rooms:" >&2
    echo "$offending" >&2
    exit 1
fi

# The remote control sits above the link and below the window.
remote_forbidden='(alerts|panels|look|access|app|connection|presets|devices|shown)/|traffic/Traffic(Window|Component|Monitor|Rows|Counters|LogFile)\.h'
offending=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($remote_forbidden)" src/remote || true)

if [[ -n "$offending" ]]; then
    echo "check-rooms: the remote control (src/remote) includes GUI rooms:" >&2
    echo "$offending" >&2
    exit 1
fi

echo "check-rooms: src/link includes nothing from the GUI rooms ($(ls src/link | wc -l) files)"
echo "check-rooms: src/remote includes nothing from the GUI rooms ($(ls src/remote | wc -l) files)"
