#!/usr/bin/env bash
# Configures (once) and builds the project in build/ (or the folder given as $1).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug "$@"
fi
cmake --build "$build_dir" -j"$(nproc)"
