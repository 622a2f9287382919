#!/usr/bin/env bash
# Runs the unit tests, the integration tests and the fuzz seed replays under AddressSanitizer
# (leaks included) and UndefinedBehaviorSanitizer, in the clang build folder that fuzzing uses;
# then the end-to-end tests, which start the real program, built the same way, in its real window
# (the bridge soak among them). Any memory error, leak or undefined behaviour fails its test with a
# report; in the program under test a report ends the program, which fails the test driving it.
# The program ends with _exit, so its own leaks are not looked for.
#   bash scripts/sanitize.sh            # all cores
#   QV_JOBS=3 bash scripts/sanitize.sh  # fewer parallel jobs on a shared machine
#   QV_SANITIZE_LABELS=e2e bash scripts/sanitize.sh   # only the end-to-end tests
#   QV_IDLE_SECONDS=300 QV_SANITIZE_LABELS=e2e bash scripts/sanitize.sh   # and the program left idle that long
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/clang_check.sh
build=${QV_FUZZ_BUILD_DIR:-build-fuzz}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
# scripts/ubsan.supp names only libstdc++'s shared-pointer release that JavaScriptCore calls into,
# for the vptr check alone (the file says why); nothing of ours.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp}
cd "$build"
ctest -L "${QV_SANITIZE_LABELS:-unit|integration|e2e}" --output-on-failure -j"${QV_JOBS:-$(nproc)}" --timeout 3600
