#!/usr/bin/env bash
# Configures a clang build folder with the given compiler flags, ccache
# when there is one, and any further CMake settings.
#   bash scripts/configure_clang.sh <build folder> "<flags>" [-DNAME=value ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
flags=$2
shift 2
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@" >/dev/null
