#!/usr/bin/env bash
# The shell helper for rooms of simulated devices: it starts a room, knows every
# device's address, and sends commands to one device or to all.
set -uo pipefail
simulator=$1
# shellcheck source=tests/sim/sim_room.sh
source "$(dirname "$0")/sim_room.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/qc-room.XXXXXX")
trap 'sim_room_stop; rm -rf "$work"' EXIT
failures=0
check() { if eval "$2"; then echo "PASS $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }

sim_room_start "$simulator" 8 "$work/room.log" --meter-rate 0 || { echo "FAIL start"; cat "$work/room.log"; exit 1; }

check "eight addresses in a row" '[[ "${sim_room_addresses[*]}" == "127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 127.0.0.6 127.0.0.7 127.0.0.8 127.0.0.9" ]]'
check "a device port and a foreign address" '[[ "$sim_room_device_port" -gt 0 && "$sim_room_foreign" == 127.0.0.250 ]]'
check "one device is set" '[[ $(sim_room_command "@3 set DenoiserStrength 0.4") == "ok @3 set DenoiserStrength 0.4" ]]'
check "that device has it" '[[ $(sim_room_get 3 DenoiserStrength) == 0.4 ]]'
check "the others do not" '[[ $(sim_room_get 2 DenoiserStrength) == 0.28 && $(sim_room_get 4 DenoiserStrength) == 0.28 ]]'
all=$(sim_room_command "silent")
check "a command for all answers for each" '[[ $(head -n 1 <<<"$all") == "ok 8 devices" && $(grep -c "^ok @[1-8] silent$" <<<"$all") -eq 8 ]]'
check "a refused command fails" '! sim_room_command "@9 silent" >/dev/null'
check "the CPU time is read" '[[ $(sim_room_cpu_ms) -ge 0 ]]'

exit $((failures > 0))
