#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under a
# virtual display when there is none), ending with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/phase.sh

scripts/setup-deps.sh
phase "build (build/)" scripts/build.sh build
scripts/setup-node-osc.sh build # node's osc package for the remote control test (skipped without network)

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    echo "Running the tests on display $DISPLAY"
else
    echo "No display: running the tests under a virtual display (Xvfb)"
fi

phase "tests (build/)" scripts/with-display.sh ctest --test-dir build --output-on-failure --no-tests=error --parallel 2
