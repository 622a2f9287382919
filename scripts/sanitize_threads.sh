#!/usr/bin/env bash
# Builds the program, its camera helper and the window's end-to-end tests under ThreadSanitizer
# (clang, in build-tsan/) and runs the bridge soak against the real window: thousands of page
# calls answered from the task pool's threads; and the tests of one program per user and one job
# per backup folder, whose locks are met by a second start and by two programs at once. A data race
# in our code ends the program with a report, which fails the test. WebKit's, GLib's and GTK's own
# reports are suppressed (scripts/tsan.supp); nothing of ours is.
#   bash scripts/sanitize_threads.sh                   # the soak and the one-at-a-time tests
#   QV_TSAN_TESTS='ShellBridge' bash scripts/sanitize_threads.sh   # any tests of e2e_shell by name
#   QV_JOBS=3 bash scripts/sanitize_threads.sh         # fewer parallel jobs on a shared machine
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QV_TSAN_BUILD_DIR:-build-tsan}
bash scripts/configure_clang.sh "$build" "-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$build" -j"${QV_JOBS:-$(nproc)}" --target quorvale-backup qv-phone e2e_shell
# GLib's slice allocator hands memory between threads through caches the sanitizer cannot see.
export G_SLICE=always-malloc
# WebKit's garbage collector stops the window's thread with a signal to read its stack, and waits
# for it. The sanitizer holds an asynchronous signal back until the thread next enters a call it
# watches, and it does not watch the libraries it ignores (below): a window's thread blocked inside
# the script engine, waiting for that same collection, never took the signal, and the window hung
# for good ("no answer from the program"). The script engine collects nothing in this run (a soak
# then grows each process by about half a gigabyte); nothing of ours depends on its collector.
export JSC_useGC=false
# The desktop libraries' own calls are ignored (scripts/tsan.supp), so the sanitizer sees only half
# of their locking: it is told not to report lock misuse, which it would find only there.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:ignore_noninstrumented_modules=1:report_mutex_bugs=0:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
cd "$build"
ctest -R "${QV_TSAN_TESTS:-ShellBridgeSoak|OneAtATime}" --output-on-failure -j"${QV_JOBS:-$(nproc)}" --timeout 3600
