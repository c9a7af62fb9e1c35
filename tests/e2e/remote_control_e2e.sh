#!/usr/bin/env bash
# End-to-end: the remote control with real clients that no one here wrote,
# through the real program, against the simulator on loopback.
#  1. Off means closed: without --remote-port nothing listens (ss -uln) and a
#     subscribe gets no answer.
#  2. liblo's oscdump receives the subscription dump, oscsend sets
#     DenoiserStrength, the simulator has it and oscdump hears the change; the
#     window's title says "Remote: 1 client".
#  3. node's "osc" package does the same from a small script (skipped, with a
#     message, when the package could not be installed: no network).
#
#   tests/e2e/remote_control_e2e.sh [PROGRAM [SIMULATOR [NODE_OSC_DIR]]]
#
# Needs the fixed UDP ports 9003/9005, so it runs alone.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
node_osc=${3:-$here/../../build/node-osc}
# shellcheck source=tests/e2e/driver.sh
source "$here/driver.sh"
e2e_display_and_binaries "$0" "$@"

e2e_report_steps
e2e_setup_work
config="$e2e_work/config"
mkdir -p "$config/quorvelControl"
cat >"$config/quorvelControl/quorvelControl.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="persist.dontShowNetworkSecurityDisclaimerAgain" val="1"/>
</PROPERTIES>
XML

remote_port=9100
dump_port=9101
dump_log="$e2e_work/oscdump.log"
dump_pid=""

stop_dump() { [[ -n "$dump_pid" ]] && kill "$dump_pid" 2>/dev/null; wait "$dump_pid" 2>/dev/null; dump_pid=""; }
start_dump()
{
    stop_dump
    : >"$dump_log"
    stdbuf -oL oscdump "$dump_port" >"$dump_log" 2>&1 &
    dump_pid=$!
    wait_until 5 listening_on ":$dump_port\$"
}
listening_on() { ss -Hluna | awk '{print $4}' | grep -q -- "$1"; }
dump_has() { grep -q -E -- "$1" "$dump_log"; }
trap 'stop_dump; e2e_finish' EXIT

e2e_claim_ports || fail "the fixed UDP ports 9003/9005 are taken"
e2e_start_sim "$simulator" --meter-rate 2 || fail "the simulator did not start"

# 1. Off means closed.
e2e_start_program "$program" "$config" --device 127.0.0.1 --computer 127.0.0.1 --connect ||
    fail "no program window within 30 s"
wait_until 30 screen_connected || fail "the program did not connect within 30 s"
if listening_on ":$remote_port\$"; then
    fail "with the remote control off, something listens on UDP $remote_port: $(ss -Hluna | grep ":$remote_port")"
fi
start_dump || fail "oscdump did not start"
oscsend 127.0.0.1 "$remote_port" /quorvelControl/subscribe i "$dump_port"
sleep 1.5
dump_has . && fail "with the remote control off, a subscribe was answered: $(head -n 3 "$dump_log")"
pass "remote control off: no UDP socket on $remote_port (ss -uln) and a subscribe gets no answer"
e2e_close_window || fail "the program did not quit after its window was closed"

# 2. On, with liblo's tools.
e2e_start_program "$program" "$config" --device 127.0.0.1 --computer 127.0.0.1 --connect --remote-port "$remote_port" ||
    fail "no program window within 30 s"
wait_until 30 screen_connected || fail "the program did not connect within 30 s"
listening_on "^127.0.0.1:$remote_port\$" || fail "no UDP socket on 127.0.0.1:$remote_port: $(ss -Hluna)"
pass "remote control on: ss -uln shows 127.0.0.1:$remote_port"

start_dump || fail "oscdump did not start"
oscsend 127.0.0.1 "$remote_port" /quorvelControl/subscribe i "$dump_port"
wait_until 10 dump_has ' /quorvelControl/1/connected i 1$' || fail "oscdump got no 'connected 1' in the dump"
wait_until 10 dump_has ' /quorvelControl/1/status s "Status: Connected"$' || fail "oscdump got no status in the dump"
wait_until 10 dump_has ' /quorvelControl/1/DenoiserStrength f ' || fail "oscdump got no DenoiserStrength in the dump"
pass "oscdump received the subscription dump ($(wc -l <"$dump_log") messages)"

title_has() { [[ "$(xdotool getwindowname "$e2e_window" 2>/dev/null)" == *"$1"* ]]; }
wait_until 10 title_has "Remote: 1 client" || fail "the title does not say 'Remote: 1 client': $(xdotool getwindowname "$e2e_window")"
pass "the window's title says: $(xdotool getwindowname "$e2e_window")"

oscsend 127.0.0.1 "$remote_port" /quorvelControl/1/DenoiserStrength f 0.4
sim_has_denoiser() { [[ "$(sim_state DenoiserStrength)" == *0.4* ]]; }
wait_until 10 sim_has_denoiser || fail "the simulator's DenoiserStrength is $(sim_state DenoiserStrength), not 0.4"
wait_until 10 dump_has ' /quorvelControl/1/DenoiserStrength f 0.4' || fail "oscdump did not hear the change to 0.4"
pass "oscsend set DenoiserStrength 0.4: the simulator has it and oscdump heard the change"

# 3. node's osc package.
if [[ ! -f "$node_osc/node_modules/osc/package.json" ]] || ! command -v node >/dev/null; then
    echo "SKIP node client: node's osc package is not installed in $node_osc (scripts/setup-node-osc.sh needs the npm registry)"
else
    node "$here/../remote/node_osc_client.js" "$node_osc" "$remote_port" || fail "the node osc client failed"
    [[ "$(sim_state DenoiserStrength)" == *0.55* ]] || fail "the simulator's DenoiserStrength is $(sim_state DenoiserStrength), not 0.55"
    pass "node's osc package $(sed -n 's/.*"version": "\(.*\)".*/\1/p' "$node_osc/node_modules/osc/package.json") drove the program: dump, set, change, error reply"
fi

e2e_close_window || fail "the program did not quit after its window was closed"
