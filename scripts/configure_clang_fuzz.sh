#!/usr/bin/env bash
# Configures the clang build folder shared by scripts/fuzz.sh and scripts/clang_check.sh: clang,
# warnings as errors, AddressSanitizer and UndefinedBehaviorSanitizer, coverage for libFuzzer, and
# the fuzz harnesses as libFuzzer programs. Prints the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QV_FUZZ_BUILD_DIR:-build-fuzz}
bash scripts/configure_clang.sh "$build" \
  "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DQV_LIBFUZZER=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
echo "$build"
