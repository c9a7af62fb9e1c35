#!/usr/bin/env bash
# shellcheck disable=SC2086 # "X Y W H" rectangles are split on purpose
# End-to-end with the keyboard only: the real quorvelControl window against the
# device simulator on 127.0.0.1, driven with xdotool key presses and never the
# pointer. Every step finds its control by walking with Tab until the focus
# ring is seen around it (so the ring is checked too, and controls added
# elsewhere in the order do not matter), and is checked on the simulator's side.
#
#   tests/e2e/keyboard_e2e.sh [PROGRAM [SIMULATOR]]
#
# Needs the fixed UDP ports 9003 and 9005 (run it under /work/qc-lock.sh or
# alone); prints one PASS/FAIL line per step, keeps its work folder on failure.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/driver.sh
source "$here/driver.sh"
e2e_display_and_binaries "$0" "$@"

# Controls as x y w h in the window, from the layout at 1100 x 660.
QC_CONNECT_RECT="487 80 125 27"
QC_DENOISER_TOGGLE_RECT="238 186 208 23" # second bypass toggle, "DeNoiser"
QC_PHANTOM_RECT="290 257 55 27"          # "48V"
QC_APPLY_BUTTON_RECT="945 257 125 27"    # "Apply New Settings"
QC_DENOISER_RECT="419 368 223 68"        # denoiser slider
QC_BAND_1000_RECT="611 489 21 94"        # equaliser band 13 of 23, 1000 Hz

e2e_report_steps

key() { xdotool key --clearmodifiers "$@"; }

# ring_at X Y W H: the green focus ring runs along the top edge of the control.
ring_at()
{
    local shot="$e2e_work/ring.png" n
    screenshot "$shot" || return 1
    n=$(region_count "$shot" "$1" $(($2 - 3)) "$3" 3 "$QC_GREEN")
    ((n > $3 / 2))
}

# ring_stays_at X Y W H: the ring is there and still there a second later. A
# slow program (sanitizers, a loaded machine) may paint the ring on the control
# while a further key press still waits in its queue; that press would move the
# focus on, and the key meant for the control would go to the next one.
ring_stays_at()
{
    ring_at "$@" || return 1
    sleep 1
    ring_at "$@"
}

# walk_to KEY X Y W H: presses KEY (Tab or shift+Tab) until the ring is around
# the control and stays there. Enough presses for a second round of the order.
walk_to()
{
    local step=$1 i
    shift
    for ((i = 0; i < 120; ++i)); do
        ring_stays_at "$@" && return 0
        key "$step"
        sleep 0.3
    done
    wait_until 2 ring_stays_at "$@"
}

e2e_setup_work
config="$e2e_work/config"

# --- 1. simulator and program ---------------------------------------------------
step="step 1 start"
e2e_claim_ports || fail "$step: the fixed UDP ports 9003/9005 are taken"
e2e_start_sim "$simulator" --meter-rate 2 || fail "$step: the simulator did not start"
e2e_write_settings "$config"
e2e_start_program "$program" "$config" || fail "$step: no program window within 30 s"
pass "$step"

# --- 2. the notice takes the focus; Enter answers it --------------------------------
step="step 2 notice and connect"
wait_until 15 find_alert || fail "$step: the network-security notice did not appear"
sleep 0.5
key Return
wait_until 10 no_alert || fail "$step: Enter did not close the notice (did the focus move into it?)"
xdotool windowactivate --sync "$e2e_window" >/dev/null 2>&1 || true
mark=$(($(sim_log_lines) + 1))
walk_to Tab $QC_CONNECT_RECT || fail "$step: Tab never reached \"Connect\" with a visible ring"
key Return
wait_until 20 screen_connected || fail "$step: no link after Enter on \"Connect\""
sim_log_has '^recv /quorvel/StatesUpdateRequest$' "$mark" || fail "$step: no state request reached the simulator"
pass "$step: Enter on the notice, Tab to \"Connect\", Enter: linked"

# --- 3. a module ---------------------------------------------------------------------
step="step 3 switch a module"
mark=$(($(sim_log_lines) + 1))
walk_to Tab $QC_DENOISER_TOGGLE_RECT || fail "$step: Tab never reached the DeNoiser toggle"
key space
bypassed() { [[ $(sim_state DenoiserBypassed) == 1 ]]; }
wait_until 10 bypassed || fail "$step: the simulator did not take DenoiserBypassed 1"
pass "$step: Space on DeNoiser bypassed it on the device"

# --- 4. the 1000 Hz band three steps down --------------------------------------------
step="step 4 equaliser band"
mark=$(($(sim_log_lines) + 1))
walk_to Tab $QC_BAND_1000_RECT || fail "$step: Tab never reached the 1000 Hz band"
key Down Down Down
band_down() { sim_log_has '^recv /quorvel/IntCodedGraphicEqBandGain i -1203$' "$mark"; }
wait_until 10 band_down || fail "$step: the simulator did not receive band 12 at -3 dB"
for n in 1 2; do
    sim_log_has "^recv /quorvel/IntCodedGraphicEqBandGain i -120$n\$" "$mark" || fail "$step: the step to -$n dB was not sent"
done
pass "$step: three Down presses sent -1, -2 and -3 dB for 1000 Hz"

# --- 5. stage 48V and apply through the warning ----------------------------------------
step="step 5 48V"
[[ $(sim_state PhantomPowerState) == 0 ]] || fail "$step: the simulator did not start with 48V off"
mark=$(($(sim_log_lines) + 1))
walk_to shift+Tab $QC_PHANTOM_RECT || fail "$step: Shift+Tab never reached \"48V\""
key space
apply_lit()
{
    local shot="$e2e_work/poll.png" green
    screenshot "$shot" && green=$(region_count "$shot" 950 260 115 20 "$QC_GREEN") && ((green > 200))
}
wait_until 10 apply_lit || fail "$step: \"Apply New Settings\" did not light up after staging"
walk_to Tab $QC_APPLY_BUTTON_RECT || fail "$step: Tab never reached \"Apply New Settings\""
key Return
wait_until 15 find_alert || fail "$step: no apply warning"
sleep 0.5
key Return # "Apply Now", the default button
applied() { sim_log_has '^sim: applied staged settings' "$mark"; }
wait_until 10 applied || fail "$step: the simulator was not told to apply"
on() { [[ $(sim_state PhantomPowerState) == 1 ]]; }
wait_until 10 on || fail "$step: the simulator's 48V did not turn on"
wait_until 10 no_alert || fail "$step: the warning stayed open"
pass "$step: Space staged 48V, Enter on apply and on the warning applied it"

# --- 6. the denoiser ---------------------------------------------------------------------
step="step 6 denoiser"
before=$(sim_state DenoiserStrength)
walk_to Tab $QC_DENOISER_RECT || fail "$step: Tab never reached the denoiser"
key Page_Up
expected=$(awk -v v="$before" 'BEGIN { printf "%.2f", v + 0.10 }')
raised() { same_number "$(sim_state DenoiserStrength)" "$expected"; }
wait_until 10 raised || fail "$step: the simulator holds DenoiserStrength $(sim_state DenoiserStrength), expected $expected"
key Delete
back() { same_number "$(sim_state DenoiserStrength)" 0.28; }
wait_until 10 back || fail "$step: Delete did not return the denoiser to 0.28"
pass "$step: Page Up moved $before to $expected, Delete back to the default 0.28"

step="step 7 close"
e2e_quit || fail "$step: the program did not quit"
((e2e_exit_code == 0)) || fail "$step: the program exited with code $e2e_exit_code"
! grep -q -i 'leaked objects' "$e2e_work/program.log" || fail "$step: the leak detector reported"
pass "$step"
echo "keyboard end-to-end run took $((SECONDS - started)) s"
