#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${QV_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
# The benchmarks run only on demand, but are built here so a change that breaks one is seen.
cmake --build "$build" -j"$(nproc)" --target benchmarks
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
