#!/usr/bin/env bash
# shellcheck disable=SC2086 # "X Y" coordinate strings are split on purpose
# End-to-end: the real quorvelControl window, driven with pointer clicks and
# key presses (xdotool), against the device simulator on 127.0.0.1.
#
#   tests/e2e/real_program_e2e.sh [PROGRAM [SIMULATOR]]
#
# Defaults to the binaries in build/. Runs on the current X display, or under
# scripts/with-display.sh (Xvfb + openbox) when there is none. Needs the UDP
# ports 9003 and 9005 free (the program's ports are fixed); when they stay
# taken for 20 s it fails and says so. Prints one PASS/FAIL
# line per step and exits non-zero on the first failure, keeping its work
# folder (logs, screenshots) for a look.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/driver.sh
source "$here/driver.sh"
e2e_display_and_binaries "$0" "$@"

# More places in the window (see scripts/lib/program_driver.sh), from the layout at 1100 x 660.
QC_DENOISER_TOGGLE_XY="300 197"      # second bypass toggle, "DeNoiser"
QC_DENOISER_LED_RECT="241 191 13 13" # its LED
QC_DENOISER_SLIDER="419 642 393"     # slider track: from x, to x, at y
QC_PHANTOM_XY="317 270"              # "48V"
QC_PHANTOM_LED_RECT="355 263 15 15"
QC_GAIN_XY="466 270"                 # "Gain"
QC_GAIN20_LED_RECT="658 263 15 15"   # "+20dB" LED
QC_APPLY_XY="1007 270"               # "Apply New Settings"
QC_APPLY_RECT="950 260 115 20"
QC_LEVEL_SWITCH_XY="530 629"         # footer slide switch
QC_REC_XY="321 349"                  # "Rec"
QC_LIT="124 252 0"                   # a lit LED

e2e_report_steps
# E2E_VERBOSE=1 shows the progress inside the steps.
trace() { [[ "${E2E_VERBOSE:-0}" == 1 ]] && printf '  .. %3ds %s\n' $((SECONDS - started)) "$*"; return 0; }

e2e_setup_work
config="$e2e_work/config"
presets="$e2e_work/presets dir" # a space, as a user's folder may have
mkdir -p "$presets"
settings="$config/quorvelControl/quorvelControl.settings"

# --- 1. simulator and program -------------------------------------------------
step="step 1 start simulator and program"
e2e_claim_ports || fail "$step: the fixed UDP ports 9003/9005 are taken"
# Meters at a low rate: realistic traffic, a readable log.
e2e_start_sim "$simulator" --meter-rate 2 || fail "$step: the simulator did not start"
e2e_write_settings "$config"
e2e_start_program "$program" "$config" || fail "$step: no 1100x660 program window of its own within 30 s"
pass "$step: simulator on 127.0.0.1:$QC_DEVICE_PORT, window at $e2e_win_x,$e2e_win_y"

# --- 2. notice, connect, states arrive ---------------------------------------
step="step 2 connect"
wait_until 10 screen_disconnected ||
    fail "$step: before connecting expected \"Status: Disconnected\" and the cover, saw status=$e2e_link_state cover=$e2e_cover_visible"
why=$(e2e_dismiss_notice) || fail "$step: network-security notice: $why"
# A range of the user's own, which merely connecting must leave alone.
for setting in "AdaptiveGainMin 3" "AdaptiveGainMax 6"; do
    why=$(sim_command "set $setting") || fail "$step: the simulator refused 'set $setting': $why"
done
mark=$(($(sim_log_lines) + 1))
e2e_connect || fail "$step: no green status with the cover gone within 20 s (status=$e2e_link_state cover=$e2e_cover_visible)"
sim_log_has '^recv /quorvel/OscHostIpAddress s "127\.0\.0\.1"' "$mark" || fail "$step: the program did not tell its address"
sim_log_has '^recv /quorvel/StatesUpdateRequest$' "$mark" || fail "$step: no state request reached the simulator"
# The echo: live values the device reported come back once.
for echo_pattern in '^recv /quorvel/DenoiserStrength f 0\.28$' '^recv /quorvel/LowCutFrequencyInHz f 155$' '^recv /quorvel/AdaptiveGainMax f 6$'; do
    sim_log_has "$echo_pattern" "$mark" || fail "$step: no echo matching '$echo_pattern'"
done
sleep 2.5 # two more rounds of reports
other_range=$(tail -n +"$mark" "$e2e_sim_log" | grep -E '^recv /quorvel/AdaptiveGainM(in|ax) ' | grep -v -E 'Min f 3$|Max f 6$' | head -n 1)
[[ -z "$other_range" ]] || fail "$step: connecting sent a range of its own: $other_range"
[[ $(sim_state AdaptiveGainMin) == 3 && $(sim_state AdaptiveGainMax) == 6 ]] ||
    fail "$step: the simulator no longer holds 3 to 6 dB after connecting ($(sim_state AdaptiveGainMin) to $(sim_state AdaptiveGainMax))"
pass "$step: notice dismissed, state requests and echoes seen, status green, cover gone, the device still at 3 to 6 dB"

# --- 3. live controls --------------------------------------------------------
step="step 3 live controls"
mark=$(($(sim_log_lines) + 1))
read -r track_from track_to track_y <<<"$QC_DENOISER_SLIDER"
# From about a quarter of the track to about four fifths of it.
drag $((track_from + (track_to - track_from) / 4)) $((track_from + (track_to - track_from) * 4 / 5)) "$track_y"
# The last values are still on their way when the pointer is released.
denoiser=""
drag_landed() { denoiser=$(sim_state DenoiserStrength) && awk -v v="$denoiser" 'BEGIN { exit !(v > 0.78 && v < 0.9) }'; }
wait_until 10 drag_landed ||
    fail "$step: after the drag the simulator holds DenoiserStrength '$denoiser' (expected about 0.8)"
sent=$(sim_log_count '^recv /quorvel/DenoiserStrength f ' "$mark")
((sent >= 3)) || fail "$step: dragging the denoiser slider sent $sent values (expected one per step of the drag)"
click $QC_DENOISER_TOGGLE_XY
toggle_sent() { sim_log_has '^recv /quorvel/DenoiserBypassed f 1$' "$mark"; }
wait_until 10 toggle_sent || fail "$step: the DeNoiser bypass toggle did not reach the simulator"
toggle_dark()
{
    local shot="$e2e_work/poll.png" lit
    screenshot "$shot" && lit=$(region_count "$shot" $QC_DENOISER_LED_RECT "$QC_LIT") && ((lit == 0))
}
wait_until 10 toggle_dark || fail "$step: the DeNoiser LED stayed lit (a lit LED shows a running module)"
[[ $(sim_state DenoiserBypassed) == 1 ]] || fail "$step: the simulator did not take DenoiserBypassed 1"
# A quick click (xdotool presses and releases at once) is one press and one release.
mark=$(($(sim_log_lines) + 1))
click $QC_REC_XY
rec_released() { sim_log_has '^recv /quorvel/AudioRecorderButton f 0$' "$mark"; }
wait_until 10 rec_released || fail "$step: a click on \"Rec\" sent no release"
sleep 1 # the button shows "down" for a moment after a quick click
rec_messages=$(sim_log_count '^recv /quorvel/AudioRecorderButton ' "$mark")
((rec_messages == 2)) || fail "$step: a quick click on \"Rec\" sent $rec_messages messages (expected a press and a release)"
pass "$step: denoiser drag sent $sent values (now $denoiser), DeNoiser bypassed, a quick click on Rec sent one press and one release"

# --- 4. staged hardware settings ---------------------------------------------
step="step 4 apply hardware settings"
[[ $(sim_state PhantomPowerState) == 0 && $(sim_state PreAmpState) == 1 ]] ||
    fail "$step: unexpected starting values in the simulator"
mark=$(($(sim_log_lines) + 1))
click $QC_PHANTOM_XY # stage 48 V on
# The device reported +6 dB, which also put the staged ring there: one click
# on "Gain" moves it on to +20 dB.
click $QC_GAIN_XY
apply_lit()
{
    local shot="$e2e_work/poll.png" green
    screenshot "$shot" && green=$(region_count "$shot" $QC_APPLY_RECT "$QC_GREEN") && ((green > 200))
}
wait_until 10 apply_lit || fail "$step: \"Apply New Settings\" did not light up after staging"
click $QC_APPLY_XY
why=$(answer_alert $QC_ALERT_OK_XY) || fail "$step: apply warning (\"Apply Now\"): $why"
applied() { sim_log_has '^sim: applied staged settings' "$mark"; }
wait_until 10 applied || fail "$step: the simulator was not told to apply"
sim_log_has '^recv /quorvel/ApplyPhantomPowerState [if] 1$' "$mark" || fail "$step: staged phantom power 1 not received"
sim_log_has '^recv /quorvel/ApplyPreAmpState [if] 2$' "$mark" || fail "$step: staged pre-amp 2 not received"
# The values come before the command.
update_line=$(tail -n +"$mark" "$e2e_sim_log" | grep -n -m 1 '^recv /quorvel/UpdateQuorvelerStates$' | cut -d: -f1)
last_value_line=$(tail -n +"$mark" "$e2e_sim_log" | grep -n -E '^recv /quorvel/Apply(PhantomPower|PreAmp)State ' | tail -n 1 | cut -d: -f1)
((last_value_line < update_line)) || fail "$step: UpdateQuorvelerStates arrived before the staged values"
reported() { sim_log_has '^send /quorvel/PhantomPowerState i 1$' "$mark" && sim_log_has '^send /quorvel/PreAmpState i 2$' "$mark"; }
wait_until 10 reported || fail "$step: the simulator did not report the new active values"
[[ $(sim_state PhantomPowerState) == 1 && $(sim_state PreAmpState) == 2 ]] || fail "$step: the simulator's active values did not change"
leds_show_report()
{
    local shot="$e2e_work/poll.png" phantom gain
    screenshot "$shot" || return 1
    phantom=$(region_count "$shot" $QC_PHANTOM_LED_RECT "$QC_LIT")
    gain=$(region_count "$shot" $QC_GAIN20_LED_RECT "$QC_LIT")
    ((phantom > 30 && gain > 30))
}
wait_until 10 leds_show_report || fail "$step: the 48V and +20dB LEDs did not light up after the device's report"
apply_dark() { ! apply_lit; }
wait_until 10 apply_dark || fail "$step: \"Apply New Settings\" stayed lit after the device took the values"
pass "$step: staged 48V 1 and gain 2 sent before UpdateQuorvelerStates, device reports them, LEDs lit, apply button dark again"

# --- 5. level mode through a reboot ------------------------------------------
step="step 5 level-mode switch"
mark=$(($(sim_log_lines) + 1))
click $QC_LEVEL_SWITCH_XY
wait_until 15 find_alert || fail "$step: no level-mode warning appeared"
sleep 0.3
click_alert $QC_ALERT_OK_XY # "Switch to LINE-level mode"; the window then waits 5 s by itself
marked() { sim_log_has '^recv /quorvel/SwitchLineLevelModeAfterRestart i 1$' "$mark" && sim_log_has '^sim: level mode switch marked' "$mark"; }
wait_until 10 marked || fail "$step: the simulator did not receive SwitchLineLevelModeAfterRestart 1"
# The device stays silent in its reboot until the program has shown it as
# unreachable (the program needs up to about 5 s to notice); a second
# "reboot 0" then ends the reboot at once, with the level switch applied.
why=$(sim_command "reboot 60000") || fail "$step: the simulator refused to reboot: $why"
wait_until 20 screen_unreachable ||
    fail "$step: the program did not show the device as unreachable (status=$e2e_link_state cover=$e2e_cover_visible)"
trace "unreachable shown"
why=$(sim_command "reboot 0") || fail "$step: the simulator refused to end its reboot: $why"
back() { sim_log_has '^sim: back after reboot' "$mark"; }
wait_until 10 back || fail "$step: the simulator did not come back from its reboot"
sim_log_has '^sim: rebooted into line-level mode' "$mark" || fail "$step: the simulator did not reboot into line-level mode"
trace "simulator back"
wait_until 10 no_alert || fail "$step: the level-mode window did not close after its wait"
mark=$(($(sim_log_lines) + 1))
e2e_disconnect || fail "$step: Disconnect did not return to \"Status: Disconnected\" (status=$e2e_link_state cover=$e2e_cover_visible)"
trace "disconnected"
e2e_connect || fail "$step: no green status after reconnecting (status=$e2e_link_state cover=$e2e_cover_visible)"
trace "connected again"
line_level() { sim_log_has '^send /quorvel/LineLevelModeActive i 1$' "$mark"; }
wait_until 5 line_level || fail "$step: the device did not report line-level mode"
range_sent() { sim_log_has '^recv /quorvel/AdaptiveGainMax f 2$' "$mark" && sim_log_has '^recv /quorvel/AdaptiveGainMin f -2$' "$mark"; }
wait_until 5 range_sent || fail "$step: the program did not send the line-level range -2..2"
sim_log_has '^recv /quorvel/SwitchLineLevelModeAfterRestart i 0$' "$mark" || fail "$step: the reconnect did not withdraw the switch request"
[[ $(sim_state LineLevelModeActive) == 1 ]] || fail "$step: the simulator is not in line-level mode"
pass "$step: switch requested, device silent during its reboot (shown as unreachable), reconnected in line-level mode with range -2..2"

# --- 6. presets ---------------------------------------------------------------
step="step 6 presets"
# The file dialog: JUCE's own window (no native helper on this system).
dialog_x=0 dialog_y=0 dialog_w=0 dialog_h=0
find_dialog()
{
    local line
    line=$(program_popups | awk '$4 >= 300 && $5 >= 300' | head -n 1)
    [[ -n "$line" ]] || return 1
    read -r _ dialog_x dialog_y dialog_w dialog_h <<<"$line"
}
no_dialog() { ! find_dialog; }
# type_into_dialog TEXT: the text into the file name field, then Return.
type_into_dialog()
{
    # The field spans the bottom of the browser, above the button row.
    click_screen $((dialog_x + dialog_w / 2)) $((dialog_y + dialog_h - 62))
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
}
click_dialog_ok() { click_screen $((dialog_x + dialog_w - 30)) $((dialog_y + dialog_h - 24)); }

if command -v zenity >/dev/null || command -v kdialog >/dev/null; then
    fail "$step: zenity or kdialog is installed, so the program would use a native dialog this test does not drive"
fi
saved_denoiser=$(sim_state DenoiserStrength)
choose_from_preset_box 2 || fail "$step: could not choose \"New Preset\""
sleep 0.3
xdotool type --delay 20 "e2ePreset"
xdotool key Return
wait_until 10 find_dialog || fail "$step: no folder dialog after naming the preset"
sleep 0.5
type_into_dialog "$presets"
sleep 0.5
click_dialog_ok
wait_until 10 no_dialog || fail "$step: the folder dialog did not close"
preset_file="$presets/e2ePreset.xml"
written() { [[ -s "$preset_file" ]]; }
wait_until 10 written || fail "$step: no preset file at $preset_file"
grep -q '^<e2ePreset' "$preset_file" || fail "$step: the preset file's root element is not <e2ePreset>"
grep -q 'LineLevelModeActive="1"' "$preset_file" || fail "$step: the preset does not record line-level mode"
file_denoiser=$(tr -d '\r\n' <"$preset_file" | sed -n 's/.* DenoiserStrength="\([^"]*\)".*/\1/p')
same_number "$file_denoiser" "$saved_denoiser" ||
    fail "$step: the preset holds DenoiserStrength '$file_denoiser', the device $saved_denoiser"

# Move the denoiser away, then load the preset from a file and see its value
# return. The program refuses a file whose name is already listed (the saved
# preset is), so the file comes back as a copy under a new name, as a preset
# passed on from another machine would.
click $((track_from + (track_to - track_from) / 5)) "$track_y"
moved() { ! same_number "$(sim_state DenoiserStrength)" "$saved_denoiser"; }
wait_until 10 moved || fail "$step: a click on the denoiser slider did not change the device value"
loaded_file="$presets/e2eLoaded.xml"
cp "$preset_file" "$loaded_file"
mark=$(($(sim_log_lines) + 1))
# The box's end now holds the saved preset, below "Load Preset...".
choose_from_preset_box 2 || fail "$step: could not choose \"Load Preset...\""
wait_until 10 find_dialog || fail "$step: no file dialog for loading"
sleep 0.5
type_into_dialog "$loaded_file" # goes to its folder and picks the file
sleep 0.3
click_dialog_ok
wait_until 10 no_dialog || fail "$step: the load dialog did not close"
restored() { same_number "$(sim_state DenoiserStrength)" "$saved_denoiser"; }
wait_until 10 restored || fail "$step: loading did not bring DenoiserStrength back to $saved_denoiser (simulator holds $(sim_state DenoiserStrength))"
no_alert || fail "$step: an error window appeared while loading"
pass "$step: saved $(basename "$preset_file") with root <e2ePreset>, loaded it as $(basename "$loaded_file"), the device got DenoiserStrength $saved_denoiser again"

# --- 7. close --------------------------------------------------------------------
step="step 7 close the window"
e2e_quit || fail "$step: the program did not quit within 15 s of alt+F4"
((e2e_exit_code == 0)) || fail "$step: the program exited with code $e2e_exit_code"
! grep -q -i 'leaked objects' "$e2e_work/program.log" || fail "$step: the leak detector reported: $(grep -i -A3 'leaked' "$e2e_work/program.log")"
# The file held only the two addresses before the run.
grep -q 'name="persist.dontShowNetworkSecurityDisclaimerAgain"' "$settings" ||
    fail "$step: the settings file was not written on exit"
for key in persist.quorvel.ip persist.computer.ip; do
    grep -q "name=\"$key\" val=\"127.0.0.1\"" "$settings" || fail "$step: $key is not 127.0.0.1 in the settings file"
done
grep -q "name=\"persist.presetDirectory\" val=\"$presets\"" "$settings" ||
    fail "$step: the preset folder was not remembered: $(grep presetDirectory "$settings")"
pass "$step: exit code 0, settings hold both addresses and the preset folder"

echo "end-to-end run took $((SECONDS - started)) s"
