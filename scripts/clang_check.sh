#!/usr/bin/env bash
# Builds the whole project with clang (warnings are errors) and replays every fuzz harness's seed
# corpus through its libFuzzer program, under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(bash scripts/configure_clang_fuzz.sh)
cmake --build "$build" -j"${QV_JOBS:-$(nproc)}"
export TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/qv-fuzz-seeds-XXXXXX")
trap 'rm -rf "$TMPDIR"' EXIT
for corpus in tests/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  echo "== fuzz_$name: seeds"
  "$build/bin/fuzz_$name" -runs=0 "$corpus" 2>&1 | tail -2
done
