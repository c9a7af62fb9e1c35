#!/usr/bin/env bash
# Configures (once) and builds the project in build/ (or the folder given as $1).
# QC_BUILD_TARGETS="a b" builds only those targets (and what they need).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug "$@"
fi
targets=()
if [[ -n "${QC_BUILD_TARGETS:-}" ]]; then
    read -r -a names <<<"$QC_BUILD_TARGETS"
    targets=(--target "${names[@]}")
fi
cmake --build "$build_dir" "${targets[@]}" -j"$(nproc)"
