#!/usr/bin/env bash
# Configures the clang build folder shared by scripts/fuzz.sh and scripts/clang_check.sh: clang,
# warnings as errors, AddressSanitizer and UndefinedBehaviorSanitizer, coverage for libFuzzer, and
# the fuzz harnesses as libFuzzer programs. Prints the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QV_FUZZ_BUILD_DIR:-build-fuzz}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" -DQV_LIBFUZZER=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
echo "$build"
