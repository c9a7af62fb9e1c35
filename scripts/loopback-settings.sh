#!/usr/bin/env bash
# Writes a settings folder for the program that points it at a device on this
# machine (device and computer address 127.0.0.1), as the simulator plays one.
#
#   scripts/loopback-settings.sh CONFIG_HOME [--notice-off]
#
# CONFIG_HOME is what the program is then started with as XDG_CONFIG_HOME; the
# file goes to CONFIG_HOME/quorvelControl/quorvelControl.settings. --notice-off
# also marks the network-security notice as seen, so only the main window opens.
set -euo pipefail

usage() { echo "usage: scripts/loopback-settings.sh CONFIG_HOME [--notice-off]" >&2; exit 2; }
[[ $# -ge 1 && $# -le 2 && -n "$1" ]] || usage
notice=""
if [[ $# -eq 2 ]]; then
    [[ "$2" == --notice-off ]] || usage
    notice='  <VALUE name="persist.dontShowNetworkSecurityDisclaimerAgain" val="1"/>
'
fi

mkdir -p "$1/quorvelControl"
printf '%s\n\n<PROPERTIES>\n%s%s</PROPERTIES>\n' \
    '<?xml version="1.0" encoding="UTF-8"?>' \
    '  <VALUE name="persist.quorvel.ip" val="127.0.0.1"/>
  <VALUE name="persist.computer.ip" val="127.0.0.1"/>
' "$notice" >"$1/quorvelControl/quorvelControl.settings"
