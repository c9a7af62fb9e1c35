#!/usr/bin/env bash
# The Windows program under Wine, started the way the end-to-end tests start
# the Linux one, so that the same tests drive it: its settings folder is
# %APPDATA%\quorvelControl in the Wine prefix, so a settings folder given as
# XDG_CONFIG_HOME is put there before the start and taken back after the end.
#
#   QC_WINDOWS_EXE=path/to/quorvelControl.exe tests/windows/program-under-wine.sh [options...]
#
# Uses the Wine prefix in WINEPREFIX. Ends with the program's exit code.
set -uo pipefail
: "${QC_WINDOWS_EXE:?the Windows program to start}"
: "${WINEPREFIX:?the Wine prefix to start it in}"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

roaming=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
rm -rf "$roaming/quorvelControl"
if [[ -n "${XDG_CONFIG_HOME:-}" && -d "$XDG_CONFIG_HOME/quorvelControl" ]]; then
    mkdir -p "$roaming"
    cp -r "$XDG_CONFIG_HOME/quorvelControl" "$roaming/"
fi

wine "$QC_WINDOWS_EXE" "$@" &
program=$!
trap 'kill "$program" 2>/dev/null' TERM INT
status=0
wait "$program" || status=$?

if [[ -n "${XDG_CONFIG_HOME:-}" && -d "$roaming/quorvelControl" ]]; then
    mkdir -p "$XDG_CONFIG_HOME"
    rm -rf "$XDG_CONFIG_HOME/quorvelControl"
    cp -r "$roaming/quorvelControl" "$XDG_CONFIG_HOME/"
fi
exit "$status"
