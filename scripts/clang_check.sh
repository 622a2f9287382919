#!/usr/bin/env bash
# Builds the whole project with clang (warnings are errors) under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz harnesses as libFuzzer programs, and replays every
# harness's seed corpus through it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(bash scripts/configure_clang_fuzz.sh)
cmake --build "$build" -j"${QV_JOBS:-$(nproc)}"
seeds_tmp=$(mktemp -d "${TMPDIR:-/tmp}/qv-fuzz-seeds-XXXXXX")
trap 'rm -rf "$seeds_tmp"' EXIT
for corpus in tests/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  if ! TMPDIR=$seeds_tmp "$build/bin/fuzz_$name" -runs=0 "$corpus" >"$seeds_tmp/$name.log" 2>&1; then
    cat "$seeds_tmp/$name.log"
    echo "fuzz_$name: a seed breaks a property"
    exit 1
  fi
  echo "fuzz_$name: $(ls "$corpus" | wc -l) seeds pass"
done
