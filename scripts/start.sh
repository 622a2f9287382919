#!/usr/bin/env bash
# Installs what is needed, builds the programs and starts Quorvale Backup.
# Without a display (a server, a container) it runs under Xvfb, where the window is not visible.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${QV_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvale-backup qv-phone
program="$build/bin/quorvale-backup"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi
echo "Note: there is no display here, so Quorvale Backup runs under Xvfb (a virtual screen) and its" >&2
echo "window cannot be seen. Run this script from a desktop session to use the application." >&2
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program"
