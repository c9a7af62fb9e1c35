#!/usr/bin/env bash
# Checks what scripts/build-windows.sh left in build-windows/ (or $1), running
# it under Wine in a Wine prefix of its own:
#   - the program: a 64-bit windowed exe that needs only Windows' own DLLs and
#     answers --version, --help and a bad option as on Linux;
#   - the zip: the program, its licence and the third-party notices;
#   - the installer, silently: installs the program, its Start-menu entry and
#     its uninstaller; an upgrade and the uninstaller leave the user's settings
#     in %APPDATA%\quorvelControl alone; its script adds the firewall rule for
#     UDP 9005 and its uninstaller takes it away (Wine has no firewall to ask);
#   - the program started with a display: it shows its window and, once
#     closed, has written its settings to %APPDATA%\quorvelControl.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build-windows}
version=$(sed -nE 's/^project\(quorvelControl VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
exe=$out/quorvelControl.exe
installer=$out/quorvelControl-$version-win64.exe
zip=$out/quorvelControl-$version-win64.zip
nsi=$out/app/packages/_CPack_Packages/win64/NSIS/project.nsi

scripts/setup-deps.sh wine64 wine file binutils-mingw-w64-x86-64 python3 xvfb xauth openbox xdotool x11-utils

# Wine's desktop starts with the first Wine process of a prefix and keeps the
# display it found, so everything runs under the one display.
if [[ -z "${QC_CHECK_WINDOWS_ON_DISPLAY:-}" ]]; then
    exec scripts/with-display.sh env QC_CHECK_WINDOWS_ON_DISPLAY=1 "$0" "$@"
fi

for f in "$exe" "$installer" "$zip" "$nsi"; do
    [[ -f "$f" ]] || { echo "check-windows: $f is missing; run scripts/build-windows.sh first" >&2; exit 1; }
done

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# No prompts for Wine's Mono and Gecko add-ons, which no machine here can fetch.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup()
{
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# run_wine OUT ERR COMMAND...: Wine's own services outlive the command and keep
# whatever it was given open, so the output goes to files, never a pipe.
# Returns the command's exit status.
run_wine()
{
    local stdout=$1 stderr=$2
    shift 2
    local status=0
    wine "$@" >"$stdout" 2>"$stderr" </dev/null || status=$?
    # Windows ends its lines with CR LF.
    sed -i 's/\r$//' "$stdout" "$stderr"
    return "$status"
}

wineboot --init >/dev/null 2>&1 </dev/null || true
wineserver -w
appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming

# --- the program file ---------------------------------------------------------
kind=$(file -b "$exe")
[[ "$kind" == "PE32+ executable (GUI) x86-64"* ]] && pass "the exe is $kind" || fail "the exe is $kind"

dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | tr '\n' ' ')
if grep -qiE 'libstdc|libgcc|winpthread|zlib|libpng|jpeg' <<<"$dlls"; then
    fail "the exe needs DLLs that Windows does not have: $dlls"
else
    pass "the exe needs only Windows' DLLs: $dlls"
fi

status=0
run_wine "$work/out" "$work/err" "$exe" --version || status=$?
[[ $status -eq 0 && "$(cat "$work/out")" == "quorvelControl $version" ]] &&
    pass "--version prints \"quorvelControl $version\", exit 0" ||
    fail "--version: exit $status, printed \"$(cat "$work/out" "$work/err")\""

status=0
run_wine "$work/out" "$work/err" "$exe" --help || status=$?
[[ $status -eq 0 && "$(head -n 1 "$work/out")" == "Usage: quorvelControl [options]" ]] &&
    pass "--help prints the usage, exit 0" ||
    fail "--help: exit $status, first line \"$(head -n 1 "$work/out")\""

status=0
run_wine "$work/out" "$work/err" "$exe" --no-such-option || status=$?
[[ $status -eq 2 && "$(head -n 1 "$work/err")" == 'quorvelControl: unknown option "--no-such-option"' ]] &&
    pass "a bad option is refused on standard error, exit 2" ||
    fail "a bad option: exit $status, standard error \"$(head -n 1 "$work/err")\""

# --- the zip --------------------------------------------------------------------
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
for name in quorvelControl.exe LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    grep -qx "quorvelControl-$version-win64/$name" <<<"$listing" && pass "the zip holds $name" || fail "the zip has no $name"
done
notices=$(python3 -c 'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())' \
    "$zip" "quorvelControl-$version-win64/THIRD-PARTY-NOTICES.txt")
for part in JUCE libpng libjpeg-turbo zlib "MinGW-w64 runtime and winpthreads" "GCC runtime libraries"; do
    grep -q "^$part\$" <<<"$notices" && pass "the notices cover $part" || fail "the notices do not cover $part"
done

# --- the installer ----------------------------------------------------------------
programs="$WINEPREFIX/drive_c/Program Files/quorvelControl"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/quorvelControl"

status=0
run_wine "$work/out" "$work/err" "$installer" /S || status=$?
wineserver -w
[[ $status -eq 0 && -f "$programs/quorvelControl.exe" && -f "$programs/Uninstall.exe" ]] &&
    pass "the installer installs the program and its uninstaller" ||
    fail "the installer (exit $status) left: $(ls "$programs" 2>&1 | tr '\n' ' ')"
[[ -f "$menu/quorvelControl.lnk" ]] && pass "the Start menu has quorvelControl" ||
    fail "no Start-menu entry: $(ls "$menu" 2>&1 | tr '\n' ' ')"

mkdir -p "$appdata/quorvelControl"
echo '<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="quorvelIp" val="10.1.2.3"/></PROPERTIES>' \
    >"$appdata/quorvelControl/quorvelControl.settings"

status=0
run_wine "$work/out" "$work/err" "$installer" /S || status=$?
wineserver -w
[[ $status -eq 0 && -f "$programs/quorvelControl.exe" ]] && pass "installing over the installed version works" ||
    fail "installing over the installed version: exit $status"
grep -q 10.1.2.3 "$appdata/quorvelControl/quorvelControl.settings" 2>/dev/null &&
    pass "installing over it keeps the settings" || fail "installing over it lost the settings"

status=0
# _?= makes the uninstaller work in place, so that Wine waits for it.
run_wine "$work/out" "$work/err" "$programs/Uninstall.exe" /S "_?=C:\\Program Files\\quorvelControl" || status=$?
wineserver -w
[[ $status -eq 0 && ! -e "$programs/quorvelControl.exe" && ! -e "$menu/quorvelControl.lnk" ]] &&
    pass "the uninstaller removes the program and its Start-menu entry" ||
    fail "the uninstaller (exit $status) left: $(ls "$programs" "$menu" 2>&1 | tr '\n' ' ')"
grep -q 10.1.2.3 "$appdata/quorvelControl/quorvelControl.settings" 2>/dev/null &&
    pass "uninstalling keeps the settings" || fail "uninstalling lost the settings"

rule='netsh advfirewall firewall add rule name="quorvelControl" program="$INSTDIR\quorvelControl.exe" dir=in action=allow protocol=UDP localport=9005'
removal='netsh advfirewall firewall delete rule name="quorvelControl" program="$INSTDIR\quorvelControl.exe"'
install_part=$(sed -n '/^Section "-Core installation"/,/^SectionEnd/p' "$nsi")
uninstall_part=$(sed -n '/^Section "Uninstall"/,/^SectionEnd/p' "$nsi")
grep -qF "$rule" <<<"$install_part" && pass "the installer adds the firewall rule for UDP 9005" ||
    fail "the installer does not add the firewall rule"
grep -qF "$removal" <<<"$uninstall_part" && pass "the uninstaller removes the firewall rule" ||
    fail "the uninstaller does not remove the firewall rule"

# --- the program with a display ---------------------------------------------------
# Settings that only mark the network notice as seen: read from %APPDATA%, they
# keep the notice away; the program adds its addresses when it ends.
rm -rf "$appdata/quorvelControl"
mkdir -p "$appdata/quorvelControl"
printf '%s\n<PROPERTIES>\n  %s\n</PROPERTIES>\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<VALUE name="persist.dontShowNetworkSecurityDisclaimerAgain" val="1"/>' \
    >"$appdata/quorvelControl/quorvelControl.settings"
run_program()
{
    wine "$exe" >"$work/program.out" 2>"$work/program.err" </dev/null &
    local pid=$! window="" i
    for ((i = 0; i < 600; i++)); do
        sleep 0.1
        window=$(xdotool search --onlyvisible --name '^quorvelControl$' 2>/dev/null | head -n 1 || true)
        [[ -n "$window" ]] && break
    done
    [[ -n "$window" ]] || { echo "no window"; kill "$pid" 2>/dev/null; return 1; }
    sleep 1
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
    for ((i = 0; i < 200; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "still running after Alt+F4"
        kill "$pid"
        return 1
    fi
    wait "$pid"
}
status=0
result=$(run_program 2>&1) || status=$?
[[ $status -eq 0 ]] && pass "the program shows its window and ends with 0 on Alt+F4" ||
    fail "the program under a display: exit $status, $result $(cat "$work/program.err" 2>/dev/null)"
grep -q 'name="persist.quorvel.ip"' "$appdata/quorvelControl/quorvelControl.settings" 2>/dev/null &&
    pass "the settings are read from and written to %APPDATA%\\quorvelControl\\quorvelControl.settings" ||
    fail "the settings in %APPDATA%\\quorvelControl were not written: $(cat "$appdata/quorvelControl/quorvelControl.settings" 2>&1)"

echo "Sizes: exe $(stat -c %s "$exe") bytes, installer $(stat -c %s "$installer") bytes, zip $(stat -c %s "$zip") bytes"
if ((failures)); then
    echo "check-windows: $failures check(s) failed"
    exit 1
fi
echo "check-windows: all checks passed"
