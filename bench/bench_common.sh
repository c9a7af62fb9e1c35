# Shared by the benchmark scripts in bench/: building what a benchmark needs
# and describing the machine a figure comes from.

# Configures the build folder if needed (Release: these are measurements) and
# builds the given targets in it.
qc_bench_build()
{
    local build=$1
    shift
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" --target "$@" -j"$(nproc)" >/dev/null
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
