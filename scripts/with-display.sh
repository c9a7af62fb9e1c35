#!/usr/bin/env bash
# Runs a command with an X display: the current one if it answers, otherwise a
# virtual one (Xvfb) with a light window manager, which JUCE needs for its windows.
set -euo pipefail

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi

# QC_VIRTUAL_SCREEN=WIDTHxHEIGHT sets its size (default 1280x800).
exec xvfb-run -a -s "-screen 0 ${QC_VIRTUAL_SCREEN:-1280x800}x24 -nolisten tcp" \
    bash -c 'openbox >/dev/null 2>&1 & for i in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done; "$@"' with-display "$@"
