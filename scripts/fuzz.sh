#!/usr/bin/env bash
# Builds the fuzz targets with clang/libFuzzer (in build-fuzz/) and runs each
# for a bounded time (default 60 seconds each). Exits non-zero when a target
# finds a crash; the crashing input is kept in build-fuzz/crashes/.
# Usage: scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/setup-deps.sh clang libclang-rt-14-dev

build=build-fuzz
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" -j"$(nproc)"

mkdir -p "$build/crashes"
status=0

for target in fuzzOscDatagram:osc fuzzPresetFile:preset fuzzSettingsFile:settings fuzzRemoteRequest:remote; do
    name=${target%%:*}
    seeds=fuzz/corpus/${target##*:}
    corpus=$build/corpus/${target##*:}
    mkdir -p "$corpus"

    echo "== $name for ${seconds}s"
    if ! "$build/$name" "$corpus" "$seeds" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
            -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 2>"$build/$name.log"; then
        echo "$name found a problem:"
        tail -n 40 "$build/$name.log"
        status=1
    else
        grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$name.log" || true
    fi
done

exit $status
