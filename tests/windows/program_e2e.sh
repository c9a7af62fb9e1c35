#!/usr/bin/env bash
# shellcheck disable=SC2086 # "X Y" coordinate strings are split on purpose
# End-to-end under Wine: the Windows program, driven with pointer clicks and key
# presses (xdotool), against the Linux device simulator on 127.0.0.1. Every
# step is checked on the simulator's side or in the files the program leaves.
#
#   tests/windows/program_e2e.sh [EXE [SIMULATOR]]
#
# Defaults to build-windows/quorvelControl.exe and build/sim/quorvelDeviceSim.
# Runs in a Wine prefix of its own, on the current X display or under
# scripts/with-display.sh when there is none. Needs the UDP ports 9003 and 9005
# free. Prints one PASS/FAIL line per step and stops at the first failure,
# keeping its work folder (logs, screenshots) for a look.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=tests/e2e/driver.sh
source "$root/tests/e2e/driver.sh"

# Wine's desktop keeps the display it was started with, so the whole run,
# prefix included, lives on one display.
if ! { [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; }; then
    exec "$root/scripts/with-display.sh" bash "$0" "$@"
fi
exe=${1:-$root/build-windows/quorvelControl.exe}
simulator=${2:-$root/build/sim/quorvelDeviceSim}
[[ -f "$exe" ]] || { echo "FAIL setup: no program at '$exe' (run scripts/build-windows.sh first)"; exit 1; }
[[ -x "$simulator" ]] || { echo "FAIL setup: no simulator at '$simulator' (build first)"; exit 1; }

# Places in the window, from the layout at 1100 x 660 (as in the Linux run).
QC_DENOISER_SLIDER="419 642 393" # slider track: from x, to x, at y
QC_PHANTOM_LED_RECT="355 263 15 15"
QC_LIT="124 252 0"

e2e_report_steps
e2e_setup_work
export WINEPREFIX=$e2e_work/prefix WINEDEBUG=-all WINEARCH=win64
# No prompts for Wine's Mono and Gecko add-ons, which no machine here can fetch.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_finish()
{
    e2e_finish
    wineserver -k >/dev/null 2>&1 || true
}
trap wine_finish EXIT

presets="$e2e_work/presets dir" # a space, as a user's folder may have
mkdir -p "$presets"

# The Windows program runs as the Wine process started here; its windows
# carry that process's id.
start_program_under_wine()
{
    local others
    others=$(other_program_windows)
    [[ -z "$others" ]] || { echo "another quorvelControl window is on the display: $others" >&2; return 1; }
    wine "$exe" >"$e2e_work/program.log" 2>&1 </dev/null &
    e2e_program_pid=$!
    wait_until 60 find_main_window || { echo "the program's window did not appear" >&2; return 1; }
    e2e_refresh_window_origin
}

# run_wine OUT ERR ARGUMENTS...: the program with arguments and no window. Wine's
# own services outlive it and keep whatever it was given open, so its output
# goes to files, never a pipe. Returns the program's exit status.
run_wine()
{
    local out=$1 err=$2 status=0
    shift 2
    wine "$exe" "$@" >"$out" 2>"$err" </dev/null || status=$?
    sed -i 's/\r$//' "$out" "$err" # Windows ends its lines with CR LF
    return "$status"
}

# --- 1. the command line ---------------------------------------------------------
step="step 1 command line"
wineboot --init >/dev/null 2>&1 </dev/null || true
wineserver -w
appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
[[ -d "$appdata" ]] || fail "$step: the new Wine prefix has no $appdata"
version=$(sed -nE 's/^project\(quorvelControl VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
status=0
run_wine "$e2e_work/out" "$e2e_work/err" --version || status=$?
[[ $status -eq 0 && "$(cat "$e2e_work/out")" == "quorvelControl $version" ]] ||
    fail "$step: --version exit $status, printed \"$(cat "$e2e_work/out" "$e2e_work/err")\""
status=0
run_wine "$e2e_work/out" "$e2e_work/err" --help || status=$?
[[ $status -eq 0 && "$(head -n 1 "$e2e_work/out")" == "Usage: quorvelControl [options]" ]] ||
    fail "$step: --help exit $status, first line \"$(head -n 1 "$e2e_work/out")\""
status=0
run_wine "$e2e_work/out" "$e2e_work/err" --device 300.1.2.3 || status=$?
[[ $status -eq 2 && "$(head -n 1 "$e2e_work/err")" == *300.1.2.3* ]] ||
    fail "$step: a bad address gave exit $status and \"$(head -n 1 "$e2e_work/err")\""
pass "$step: --version prints \"quorvelControl $version\", --help the usage, a bad address exit 2 with the reason"

# --- 2. simulator and program, settings from %APPDATA% ---------------------------------
step="step 2 start simulator and program"
e2e_claim_ports || fail "$step: the fixed UDP ports 9003/9005 are taken"
e2e_start_sim "$simulator" --meter-rate 2 || fail "$step: the simulator did not start"
# Both addresses on loopback, the network notice still to come.
qc_write_settings "$appdata"
settings="$appdata/quorvelControl/quorvelControl.settings"
start_program_under_wine || fail "$step: no 1100x660 program window within 60 s"
pass "$step: simulator on 127.0.0.1:$QC_DEVICE_PORT, window at $e2e_win_x,$e2e_win_y"

# --- 3. notice, connect, states arrive ----------------------------------------------
step="step 3 connect"
wait_until 20 screen_disconnected ||
    fail "$step: before connecting expected \"Status: Disconnected\" and the cover, saw status=$e2e_link_state cover=$e2e_cover_visible"
why=$(e2e_dismiss_notice) || fail "$step: network-security notice: $why"
mark=$(($(sim_log_lines) + 1))
e2e_connect || fail "$step: no green status with the cover gone within 20 s (status=$e2e_link_state cover=$e2e_cover_visible)"
sim_log_has '^recv /quorvel/OscHostIpAddress s "127\.0\.0\.1"' "$mark" || fail "$step: the program did not tell its address"
sim_log_has '^recv /quorvel/StatesUpdateRequest$' "$mark" || fail "$step: no state request reached the simulator"
for echo_pattern in '^recv /quorvel/DenoiserStrength f 0\.28$' '^recv /quorvel/LowCutFrequencyInHz f 155$'; do
    sim_log_has "$echo_pattern" "$mark" || fail "$step: no echo matching '$echo_pattern'"
done
pass "$step: the addresses came from %APPDATA%, notice dismissed, status green, the simulator got OscHostIpAddress \"127.0.0.1\", StatesUpdateRequest and the echo"

# --- 4. a live control --------------------------------------------------------------
step="step 4 slider drag"
mark=$(($(sim_log_lines) + 1))
read -r track_from track_to track_y <<<"$QC_DENOISER_SLIDER"
drag $((track_from + (track_to - track_from) / 4)) $((track_from + (track_to - track_from) * 4 / 5)) "$track_y"
denoiser=""
drag_landed() { denoiser=$(sim_state DenoiserStrength) && awk -v v="$denoiser" 'BEGIN { exit !(v > 0.78 && v < 0.9) }'; }
wait_until 10 drag_landed || fail "$step: after the drag the simulator holds DenoiserStrength '$denoiser' (expected about 0.8)"
sent=$(sim_log_count '^recv /quorvel/DenoiserStrength f ' "$mark")
((sent >= 3)) || fail "$step: dragging the denoiser slider sent $sent values (expected one per step of the drag)"
pass "$step: the drag sent $sent values, the simulator holds DenoiserStrength $denoiser"

# --- 5. a report from the device --------------------------------------------------------
step="step 5 device report"
phantom_lit()
{
    local shot="$e2e_work/poll.png"
    screenshot "$shot" && (($(region_count "$shot" $QC_PHANTOM_LED_RECT "$QC_LIT") > 30))
}
phantom_lit && fail "$step: the 48V LED is lit before the device reports phantom power"
why=$(sim_command "set PhantomPowerState 1") || fail "$step: the simulator refused 'set PhantomPowerState 1': $why"
wait_until 10 phantom_lit || fail "$step: the 48V LED did not light up after the device reported PhantomPowerState 1"
pass "$step: 'set PhantomPowerState 1' on the simulator lit the 48V LED"

# --- 6. presets through Wine's own file dialogs -------------------------------------------
step="step 6 presets"
# Wine's file dialogs are windows of the same process, larger than an alert.
dialog=""
find_dialog()
{
    dialog=$(program_popups | awk '$4 >= 300 && $5 >= 300 && !($4 == 420 && $5 == 200) { print $1 }' | head -n 1)
    [[ -n "$dialog" ]]
}
no_dialog() { ! find_dialog; }
# type_into_dialog TEXT: the dialog's name field has the keyboard when it opens.
type_into_dialog()
{
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
    xdotool type --delay 20 "$1"
    xdotool key Return
}
windows_path() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }

saved_denoiser=$(sim_state DenoiserStrength)
choose_from_preset_box 2 || fail "$step: could not choose \"New Preset\""
sleep 0.3
xdotool type --delay 20 "e2ePreset"
xdotool key Return
wait_until 15 find_dialog || fail "$step: no folder dialog after naming the preset"
sleep 0.5
type_into_dialog "$(windows_path "$presets")"
wait_until 15 no_dialog || fail "$step: the folder dialog did not close"
preset_file="$presets/e2ePreset.xml"
written() { [[ -s "$preset_file" ]]; }
wait_until 10 written || fail "$step: no preset file at $preset_file"
grep -q '^<e2ePreset' "$preset_file" || fail "$step: the preset file's root element is not <e2ePreset>"
file_denoiser=$(tr -d '\r\n' <"$preset_file" | sed -n 's/.* DenoiserStrength="\([^"]*\)".*/\1/p')
same_number "$file_denoiser" "$saved_denoiser" ||
    fail "$step: the preset holds DenoiserStrength '$file_denoiser', the device $saved_denoiser"

click $((track_from + (track_to - track_from) / 5)) "$track_y"
moved() { ! same_number "$(sim_state DenoiserStrength)" "$saved_denoiser"; }
wait_until 10 moved || fail "$step: a click on the denoiser slider did not change the device value"
# A file whose name is listed already is refused, so it comes back under a new name.
loaded_file="$presets/e2eLoaded.xml"
cp "$preset_file" "$loaded_file"
choose_from_preset_box 2 || fail "$step: could not choose \"Load Preset...\""
wait_until 15 find_dialog || fail "$step: no file dialog for loading"
sleep 0.5
type_into_dialog "$(windows_path "$loaded_file")"
wait_until 15 no_dialog || fail "$step: the load dialog did not close"
restored() { same_number "$(sim_state DenoiserStrength)" "$saved_denoiser"; }
wait_until 10 restored || fail "$step: loading did not bring DenoiserStrength back to $saved_denoiser (simulator holds $(sim_state DenoiserStrength))"
no_alert || fail "$step: an error window appeared while loading"
pass "$step: saved e2ePreset.xml (DenoiserStrength $file_denoiser) through Wine's folder dialog, moved the slider, loaded it back through Wine's file dialog: the simulator holds $saved_denoiser again"

# --- 7. close --------------------------------------------------------------------
step="step 7 close the window"
e2e_quit || fail "$step: the program did not quit within 15 s of Alt+F4"
((e2e_exit_code == 0)) || fail "$step: the program exited with code $e2e_exit_code"
sed -i 's/\r$//' "$settings"
grep -q 'name="persist.dontShowNetworkSecurityDisclaimerAgain"' "$settings" ||
    fail "$step: the settings file in %APPDATA% was not written on exit"
for key in persist.quorvel.ip persist.computer.ip; do
    grep -q "name=\"$key\" val=\"127.0.0.1\"" "$settings" || fail "$step: $key is not 127.0.0.1 in the settings file"
done
presets_windows=$(windows_path "$presets")
grep -qF "name=\"persist.presetDirectory\" val=\"$presets_windows\"" "$settings" ||
    fail "$step: the preset folder $presets_windows was not remembered: $(grep presetDirectory "$settings")"
pass "$step: exit code 0; %APPDATA%\\quorvelControl\\quorvelControl.settings holds both addresses and the preset folder"

echo "end-to-end run under Wine took $((SECONDS - started)) s"
