# shellcheck shell=bash
#
# The step report and the start of an end-to-end test: PASS/FAIL lines, the
# screen and the logs at a failure, clean-up at exit, a virtual display when
# there is none. Driving the program and the simulator comes from
# scripts/lib/program_driver.sh, shared with scripts/screenshot.sh.

# shellcheck source=scripts/lib/program_driver.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)/program_driver.sh"

# e2e_display_and_binaries SCRIPT [PROGRAM [SIMULATOR]]: runs SCRIPT again under
# scripts/with-display.sh when there is no display; otherwise sets $program and
# $simulator (by default the ones in build/) and stops when either is missing.
e2e_display_and_binaries()
{
    local script=$1 root binary
    shift
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    if ! { [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; }; then
        exec "$root/scripts/with-display.sh" bash "$script" "$@"
    fi
    program=${1:-$(find "$root/build/quorvelControl_artefacts" -type f -name quorvelControl -perm -u+x 2>/dev/null | head -n 1)}
    simulator=${2:-$root/build/sim/quorvelDeviceSim}
    for binary in "$program" "$simulator"; do
        [[ -x "$binary" ]] || { echo "FAIL setup: no executable at '$binary' (build first)"; exit 1; }
    done
}

# e2e_report_steps: the step report of a run. pass WHAT prints a PASS line with
# the seconds since this call; fail WHY prints a FAIL line with the screen and
# the last logs and stops the run; at exit every process started here is
# stopped, and the work folder is kept only after a failure.
e2e_report_steps()
{
    started=$SECONDS
    failed=0
    trap e2e_finish EXIT
    trap 'exit 1' INT TERM
}

e2e_finish()
{
    e2e_cleanup
    if ((failed)); then
        echo "work folder kept for a look: $e2e_work"
    elif [[ -n "$e2e_work" ]]; then
        rm -rf "$e2e_work"
    fi
}

pass() { printf 'PASS %s (%ds)\n' "$*" $((SECONDS - started)); }

fail()
{
    failed=1
    printf 'FAIL %s\n' "$*"
    screenshot "$e2e_work/failure.png" 2>/dev/null && echo "screen at failure: $e2e_work/failure.png"
    echo "--- last lines of the simulator's log (without meters):"
    grep -v -E '(SpeechDetected|ClippingDetected|HardwareGain)' "$e2e_sim_log" 2>/dev/null | tail -n 25
    echo "--- program output:"
    tail -n 20 "$e2e_work/program.log" 2>/dev/null
    exit 1
}
