#!/usr/bin/env bash
# Builds the Windows tests beside the Windows program (build-windows/, or $1)
# and runs them under Wine with a virtual display, ending with CTest's summary.
# Their liblo peer and the device simulator are the Linux ones, built in build/
# (or $2): the liblo peer host runs them for the Windows tests over loopback.
# More arguments go to ctest (-R NAME, --repeat until-fail:3, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/phase.sh

out=${1:-build-windows}
linux_build=${2:-build}
shift $(($# < 2 ? $# : 2))

scripts/setup-deps.sh wine64 wine
phase "Windows build with its tests" env QC_WINDOWS_TESTS=1 scripts/build-windows.sh "$out"
# A build folder made before the peer host existed learns of it first.
[[ -f "$linux_build/CMakeCache.txt" ]] && cmake "$linux_build" >/dev/null
phase "the Linux simulator and liblo peer host" env QC_BUILD_TARGETS="quorvelDeviceSim qcLibloPeerHost" scripts/build.sh "$linux_build"

export WINEPREFIX=$PWD/$out/app/tests/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
host_pid=""
cleanup()
{
    [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

"$linux_build/tests/qcLibloPeerHost" --simulator "$PWD/$linux_build/sim/quorvelDeviceSim" --port-file "$work/port" &
host_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/port" ]] && break
    sleep 0.1
done
[[ -s "$work/port" ]] || { echo "test-windows: the liblo peer host did not start" >&2; exit 1; }
QC_LIBLO_PEER_HOST=$(cat "$work/port")
export QC_LIBLO_PEER_HOST

# Wine's desktop keeps the display it was started with: start it afresh on the tests' one.
wineserver -k >/dev/null 2>&1 || true
phase "tests under Wine ($out)" scripts/with-display.sh \
    ctest --test-dir "$out/app" --output-on-failure --no-tests=error --parallel 2 "$@"
