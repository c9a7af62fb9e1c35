#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs every test there (under a virtual display when there is
# none). Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/phase.sh

scripts/setup-deps.sh
phase "build (build-asan/)" scripts/build.sh build-asan -DQC_SANITIZE=ON

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

phase "tests (build-asan/)" scripts/with-display.sh ctest --test-dir build-asan --output-on-failure --no-tests=error --parallel 2 --timeout 300
