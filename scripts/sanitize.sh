#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang) in its own build
# folder and runs the unit tests, the integration tests and the fuzz seed replays under them.
# Any memory error, leak or undefined behaviour ends its test with a report.
#   bash scripts/sanitize.sh            # build-sanitize/, all cores
#   QV_JOBS=3 bash scripts/sanitize.sh  # fewer jobs on a shared machine
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QV_SANITIZE_BUILD_DIR:-build-sanitize}
jobs=${QV_JOBS:-$(nproc)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest -L 'unit|integration|fuzz' --output-on-failure -j"$jobs" --timeout 1800
