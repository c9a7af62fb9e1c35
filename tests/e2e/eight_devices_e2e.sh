#!/usr/bin/env bash
# End-to-end: the real program and a room of eight simulated devices (one
# simulator, --devices 8, on 127.0.0.2 ... 127.0.0.9), started as
#   quorvelControl --device 127.0.0.4 --device 127.0.0.2 ... --computer 127.0.0.1 --connect
# so that the window shows device 3 (the first --device). Checks:
#   - all eight reach "Connected": each is asked for its states every heartbeat
#     (a link asks only while it is up), and the window shows device 3 connected;
#   - each device keeps its own values: different denoiser, low cut and 48V set on
#     the simulators beforehand come back to each device as its own link's echo,
#     never another's;
#   - the denoiser slider moved in the window reaches device 3 only;
#   - "silent" on device 5 turns it to "Could not reach quorvel..." (its link
#     stops asking) while the other seven stay Connected (asked every period,
#     and the window still shows device 3 connected).
# Switching the shown device through the Devices window and its rows' status
# are checked with that window.
#
#   tests/e2e/eight_devices_e2e.sh [PROGRAM [SIMULATOR]]
#
# Needs the fixed UDP ports 9003/9005, so it runs alone (see real_program_e2e.sh).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/driver.sh
source "$here/driver.sh"
# shellcheck source=tests/sim/sim_room.sh
source "$here/../sim/sim_room.sh"
e2e_display_and_binaries "$0" "$@"

e2e_report_steps
e2e_setup_work

QC_DENOISER_SLIDER="419 642 393" # slider track: from x, to x, at y (as in real_program_e2e.sh)
devices=8
period_ms=1200

e2e_claim_ports || fail "the fixed UDP ports 9003/9005 are taken"
sim_room_start "$simulator" "$devices" "$e2e_work/sim.log" --device-port 9003 --computer-port 9005 \
    --meter-rate 2 --log --log-times || fail "the room of $devices simulated devices did not start"
e2e_sim_pid=$sim_room_pid
e2e_sim_log=$sim_room_log
[[ "${sim_room_addresses[*]}" == "127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 127.0.0.6 127.0.0.7 127.0.0.8 127.0.0.9" ]] ||
    fail "the room's addresses are ${sim_room_addresses[*]}"

same_number() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(a != "" && d < 1e-4 && d > -1e-4) }'; }

# Each device its own values, before the program knows any of them.
denoiser() { echo "0.$1"; }                    # device k: 0.k
low_cut() { echo $((70 + 10 * $1)); }         # device k: 70 + 10k Hz
phantom() { echo $(($1 % 2)); }               # 48V on the odd devices
for ((k = 1; k <= devices; ++k)); do
    for setting in "DenoiserStrength $(denoiser "$k")" "LowCutFrequencyInHz $(low_cut "$k")" "PhantomPowerState $(phantom "$k")"; do
        sim_room_command "@$k set $setting" >/dev/null || fail "the simulator refused '@$k set $setting'"
    done
done
pass "eight devices on 127.0.0.2-9, each with its own denoiser, low cut and 48V"

config=$(qc_make_config "$e2e_work/config")
args=(--device 127.0.0.4)
for address in "${sim_room_addresses[@]}"; do
    [[ "$address" == 127.0.0.4 ]] || args+=(--device "$address")
done
XDG_CONFIG_HOME="$config" "$program" "${args[@]}" --computer 127.0.0.1 --connect >"$e2e_work/program.log" 2>&1 </dev/null &
e2e_program_pid=$!
e2e_window=$(qc_find_window "$e2e_program_pid" 30 'quorvelControl.*') || fail "no program window within 30 s"
e2e_refresh_window_origin
# The title names the shown device (the exact text, with its dash, is checked by the unit tests;
# WM_NAME, which xdotool reads, cannot hold the dash).
title=$(xdotool getwindowname "$e2e_window")
[[ "$title" =~ ^quorvelControl\ .*\ quorvel-1$ ]] || fail "the window is titled '$title' (expected 'quorvelControl — quorvel-1')"
pass "the program started with eight --device and --connect; the window is titled '$title'"

# Log lines of device K (from 1) since line FROM, or all of them.
device_lines() { tail -n +"${2:-1}" "$e2e_sim_log" | grep -E "^[0-9.]+ @$1 "; }
requests_of() { device_lines "$1" "${2:-1}" | grep -c ' recv /quorvel/StatesUpdateRequest$' || true; }

# Connected: asked at least three times (the first tick can come up to two periods after connecting).
all_asked()
{
    local k
    for ((k = 1; k <= devices; ++k)); do
        (($(requests_of "$k") >= 3)) || return 1
    done
}
wait_until 30 all_asked || fail "not every device was asked three times within 30 s"
wait_until 20 screen_connected || fail "the window does not show device 3 connected (status=$e2e_link_state cover=$e2e_cover_visible)"

# The requests of the eight devices are spread over the period, not at one moment. A device's moment
# is the middle one of its first three requests (within the period, going round): one request that a
# busy machine sent late moves no device's moment.
moments=$(for ((k = 1; k <= devices; ++k)); do
    device_lines "$k" | awk -v p="$period_ms" '/ recv \/quorvel\/StatesUpdateRequest$/ { t[++n] = $1 % p; if (n == 3) exit }
        END { for (i = 1; i <= n; ++i) {
                  sum = 0
                  for (j = 1; j <= n; ++j) { d = t[i] - t[j]; if (d < 0) d = -d; if (p - d < d) d = p - d; sum += d }
                  if (i == 1 || sum < least) { least = sum; moment = t[i] } }
              printf "%d\n", moment }'
done)
spread=$(sort -n <<<"$moments" | awk -v p="$period_ms" '{ t[NR] = $1 } END {
    gap = t[1] + p - t[NR]; for (i = 2; i <= NR; ++i) if (t[i] - t[i - 1] < gap) gap = t[i] - t[i - 1]; printf "%d", gap }')
((spread >= 50)) || fail "the eight heartbeats come together: their closest ticks are $spread ms apart within the period"
pass "all eight devices connected and asked every period; the closest two heartbeats are $spread ms apart; the window shows device 3 connected"

# Every device got back its own values from its own link (the echo of a live value), none another device's.
for ((k = 1; k <= devices; ++k)); do
    echoes=$(device_lines "$k" | grep -E ' recv /quorvel/(DenoiserStrength|LowCutFrequencyInHz) f ' | awk '{ print $4, $6 }' | sort -u)
    expected=$(printf '/quorvel/DenoiserStrength %s\n/quorvel/LowCutFrequencyInHz %s\n' "$(denoiser "$k")" "$(low_cut "$k")" | sort -u)
    [[ "$echoes" == "$expected" ]] || fail "device $k got back [$(tr '\n' ' ' <<<"$echoes")], expected its own [$(tr '\n' ' ' <<<"$expected")]"
done
for ((k = 1; k <= devices; ++k)); do
    value=$(sim_room_get "$k" PhantomPowerState) || fail "no PhantomPowerState from device $k"
    same_number "$value" "$(phantom "$k")" || fail "device $k's 48V is $value, expected $(phantom "$k")"
done
pass "each device's denoiser and low cut came back to it alone; the 48V states are untouched"

# The denoiser slider, dragged in the window, reaches device 3 and no other.
mark=$(($(wc -l <"$e2e_sim_log") + 1))
read -r track_from track_to track_y <<<"$QC_DENOISER_SLIDER"
drag $((track_from + (track_to - track_from) / 4)) $((track_from + (track_to - track_from) * 4 / 5)) "$track_y"
moved() { awk -v v="$(sim_room_get 3 DenoiserStrength)" 'BEGIN { exit !(v > 0.7 && v < 0.9) }'; }
wait_until 10 moved || fail "after the drag device 3 holds DenoiserStrength $(sim_room_get 3 DenoiserStrength) (expected about 0.8)"
sleep 1
for ((k = 1; k <= devices; ++k)); do
    [[ $k == 3 ]] && continue
    count=$(device_lines "$k" "$mark" | grep -c ' recv /quorvel/DenoiserStrength ' || true)
    ((count == 0)) || fail "the slider moved for device 3 sent $count DenoiserStrength messages to device $k"
    same_number "$(sim_room_get "$k" DenoiserStrength)" "$(denoiser "$k")" || fail "device $k's DenoiserStrength changed"
done
pass "the denoiser drag reached device 3 ($(device_lines 3 "$mark" | grep -c ' recv /quorvel/DenoiserStrength ') values) and no other device"

# Device 5 falls silent: its link stops asking (it reads "Could not reach quorvel..."); the others go on.
sim_room_command "@5 silent" >/dev/null || fail "the simulator refused '@5 silent'"
silent_from=$(($(wc -l <"$e2e_sim_log") + 1))
sleep $(((3 * period_ms + 400) / 1000 + 1))
after_mark=$(($(wc -l <"$e2e_sim_log") + 1))
sleep $((4 * period_ms / 1000 + 1))
five=$(requests_of 5 "$after_mark")
((five == 0)) || fail "device 5 is still asked ($five requests) three periods after falling silent"
for ((k = 1; k <= devices; ++k)); do
    [[ $k == 5 ]] && continue
    asked=$(requests_of "$k" "$after_mark")
    ((asked >= 3)) || fail "device $k was asked $asked times in four periods after device 5 fell silent"
done
screen_connected || fail "the window no longer shows device 3 connected (status=$e2e_link_state)"
asked_in_silence=$(requests_of 5 "$silent_from")
pass "device 5 silent: asked $asked_in_silence more times, then no more (Could not reach); the other seven asked every period; device 3 shown connected"

sim_room_command "@5 resume" >/dev/null || true
e2e_close_window || fail "the program did not quit after its window was closed"
pass "the program quit when its window was closed"
