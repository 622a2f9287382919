#!/usr/bin/env bash
# Fuzzes one surface with libFuzzer (clang, with AddressSanitizer and UndefinedBehaviorSanitizer).
#   bash scripts/fuzz.sh                      # lists the harnesses
#   bash scripts/fuzz.sh plist 300            # fuzzes property lists for 300 seconds (default 60)
# New inputs go to build-fuzz/corpus/<harness>/; an input that breaks a property is saved as
# build-fuzz/crashes/<harness>/crash-... and its report printed.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-}
if [ -z "$name" ] || [ ! -d "tests/fuzz/corpus/$name" ]; then
  echo "usage: bash scripts/fuzz.sh <harness> [seconds]; harnesses:"
  ls tests/fuzz/corpus | sed 's/^/  /'
  exit 2
fi
seconds=${2:-60}
build=$(bash scripts/configure_clang_fuzz.sh)
cmake --build "$build" -j"${QV_JOBS:-$(nproc)}" --target "fuzz_$name"
mkdir -p "$build/corpus/$name" "$build/crashes/$name"
export TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/qv-fuzz-run-XXXXXX")
trap 'rm -rf "$TMPDIR"' EXIT
"$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$build/crashes/$name/" "$build/corpus/$name" "tests/fuzz/corpus/$name"
