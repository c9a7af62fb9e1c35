# Shared by the benchmark scripts in bench/: their common start, building what
# a benchmark needs, running it inside a display, and describing the machine a
# figure comes from. Sourced first thing: strict mode, the C locale (decimal
# points in figures), the repository root as working folder and the helpers
# that drive the program's window.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib/program_ui.sh

# Configures the build folder if needed (Release: these are measurements) and
# builds the given targets in it, holding the build lock the checkout's other
# builds take (QC_BUILD_LOCK, default /tmp/qc-build.lock): two builds at once
# in one folder break each other's objects.
qc_bench_build()
{
    local build=$1 lock=${QC_BUILD_LOCK:-/tmp/qc-build.lock} locked=()
    shift
    command -v flock >/dev/null && locked=(flock "$lock")
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        "${locked[@]}" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_TESTS=OFF >/dev/null
    fi
    "${locked[@]}" cmake --build "$build" --target "$@" -j"$(nproc)" >/dev/null
}

# A benchmark runs in two halves: outside, it checks its arguments and builds;
# then it runs itself again inside a display with "--inside" as last argument.
qc_bench_inside()
{
    [[ $# -gt 0 && "${!#}" == "--inside" ]]
}

# Runs the calling benchmark SCRIPT (a path from the repository root) again
# inside a display, with the build folder made absolute, the given arguments
# and "--inside". With "isolated" it runs in a network namespace of its own
# where the machine allows it (the program's ports 9003/9005 are fixed);
# otherwise both ports must be free. "shared" needs no network.
qc_bench_relaunch()
{
    local network=$1 script=$2 build=$3
    shift 3
    local prefix=()
    if [[ "$network" == isolated ]]; then
        qc_private_loopback_prefix
        prefix=("${QC_ISOLATE[@]}")
        [[ ${#prefix[@]} -gt 0 ]] || qc_require_program_ports || exit 2
    fi
    exec "${prefix[@]}" scripts/with-display.sh "$(pwd)/$script" "$(cd "$build" && pwd)" "$@" --inside
}

qc_bench_build_type()
{
    sed -nE 's/^CMAKE_BUILD_TYPE:[A-Z]+=(.*)$/\1/p' "$1/CMakeCache.txt"
}

# One line: cores, CPU model, build type and folder.
qc_bench_machine()
{
    local model
    model=$(sed -nE 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)
    echo "machine: nproc $(nproc), CPU ${model:-unknown}, build $(qc_bench_build_type "$1") ($(basename "$1")), $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "source: $(git describe --always --dirty 2>/dev/null || echo unknown) (the working tree the build folder was built from, at the time of the run)"
}

qc_bench_program()
{
    find "$1/quorvelControl_artefacts" -type f -name quorvelControl -perm -u+x | head -n 1
}

# The value of KEY in a file of "key value" lines.
qc_value()
{
    awk -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print; exit }' "$2"
}
