#!/usr/bin/env bash
# Starts the real program where no X display can be reached: DISPLAY unset,
# then DISPLAY naming a display that does not exist. Each time it must exit
# with code 1 and one line on standard error that names the cause, print
# nothing else and leave the settings folder as it was.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A settings folder with a file in it, and one that is empty.
config="$work/config"
"$(dirname "$0")/../../scripts/loopback-settings.sh" "$config"
empty="$work/empty"
mkdir -p "$empty"
snapshot() { (cd "$1" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort); }
before_config=$(snapshot "$config")

# A display number with neither a socket nor a lock file: no server behind it.
missing=""
for n in $(seq 4000 4100); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
        missing=":$n"
        break
    fi
done
[[ -n "$missing" ]] || { echo "found no unused display number"; exit 1; }

failed=0
check()
{
    local name=$1 expected=$2 status=0 bad=0
    shift 2
    "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    local lines
    lines=$(wc -l <"$work/err")
    if [[ $status -ne 1 ]]; then
        echo "FAIL $name: exit code $status (expected 1)"
        bad=1
    fi
    if [[ $lines -ne 1 ]] || ! grep -q -x -F -- "$expected" "$work/err"; then
        echo "FAIL $name: standard error was not the one line '$expected':"
        sed 's/^/    /' "$work/err" | head -n 20
        bad=1
    fi
    if [[ -s "$work/out" ]]; then
        echo "FAIL $name: printed on standard output:"
        sed 's/^/    /' "$work/out" | head -n 5
        bad=1
    fi
    if [[ $bad -eq 0 ]]; then echo "ok   $name: $(cat "$work/err")"; else failed=1; fi
    return 0
}

reason_unset="quorvelControl: cannot open the X display (DISPLAY is not set); start it inside a desktop session"
reason_missing="quorvelControl: cannot open the X display \"$missing\" (the server is not reachable); start it inside a desktop session"

check "DISPLAY unset" "$reason_unset" env -u DISPLAY XDG_CONFIG_HOME="$config" "$program"
check "DISPLAY empty" "$reason_unset" env DISPLAY= XDG_CONFIG_HOME="$empty" "$program"
check "DISPLAY=$missing" "$reason_missing" env DISPLAY="$missing" XDG_CONFIG_HOME="$config" "$program"
check "DISPLAY=$missing, empty settings folder" "$reason_missing" env DISPLAY="$missing" XDG_CONFIG_HOME="$empty" "$program"

if [[ "$(snapshot "$config")" != "$before_config" ]]; then
    echo "FAIL the settings folder changed"
    failed=1
fi
if [[ -n "$(ls -A "$empty")" ]]; then
    echo "FAIL the program wrote into an empty settings folder:"
    find "$empty"
    failed=1
fi
exit $failed
