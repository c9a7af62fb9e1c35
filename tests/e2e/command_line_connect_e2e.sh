#!/usr/bin/env bash
# End-to-end: the real program started as a start-up script would start it,
#   quorvelControl --device 127.0.0.1 --computer 127.0.0.1 --connect
# reaches "Status: Connected" against the simulator with no click, and the
# settings file afterwards holds the addresses it held before.
#
#   tests/e2e/command_line_connect_e2e.sh [PROGRAM [SIMULATOR]]
#
# Needs the fixed UDP ports 9003/9005, so it runs alone (see real_program_e2e.sh).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/driver.sh
source "$here/driver.sh"
e2e_display_and_binaries "$0" "$@"

e2e_report_steps

e2e_setup_work
config="$e2e_work/config"
settings="$config/quorvelControl/quorvelControl.settings"

# Saved addresses that differ from the command line's, on loopback as well, so
# that a program ignoring its command line reaches no device (and nothing leaves
# the machine) instead of passing by chance.
mkdir -p "$config/quorvelControl"
cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="persist.quorvel.ip" val="127.0.0.9"/>
  <VALUE name="persist.computer.ip" val="127.0.0.10"/>
  <VALUE name="persist.dontShowNetworkSecurityDisclaimerAgain" val="1"/>
</PROPERTIES>
XML

saved_addresses()
{
    grep -o -E 'name="persist\.(quorvel|computer)\.ip" val="[^"]*"' "$settings" | sort
}
before=$(saved_addresses)

e2e_claim_ports || fail "the fixed UDP ports 9003/9005 are taken"
e2e_start_sim "$simulator" --meter-rate 2 || fail "the simulator did not start"
e2e_start_program "$program" "$config" --device 127.0.0.1 --computer 127.0.0.1 --connect ||
    fail "no 1100x660 program window of its own within 30 s"
echo "PASS program started with --device 127.0.0.1 --computer 127.0.0.1 --connect"

# No click from here on.
wait_until 30 screen_connected ||
    fail "no green status with the cover gone within 30 s (status=$e2e_link_state cover=$e2e_cover_visible)"
sim_log_has '^recv /quorvel/OscHostIpAddress s "127\.0\.0\.1"$' || fail "the program did not tell the simulator 127.0.0.1"
sim_log_has '^recv /quorvel/StatesUpdateRequest$' || fail "no state request reached the simulator"
echo "PASS connected without a click: the simulator was told 127.0.0.1 and asked for states"

e2e_close_window || fail "the program did not quit after its window was closed"
after=$(saved_addresses)
[[ "$after" == "$before" ]] || fail "the settings file's addresses changed: before [$before], after [$after]"
echo "PASS after closing, the settings file still holds the saved addresses (127.0.0.9, 127.0.0.10)"
