#!/usr/bin/env bash
# The playlist window with a full list: scrolling frames per second, rows repainted for one
# cell change, and adding 510 dropped files. No peer program paints this window; the figures
# are held against 30 frames per second and a second for the drop.
set -uo pipefail
build=${TESSARO_BENCH_BUILD:-build-bench}
exe="$build/bench/playlist_ui_load"
[ -x "$exe" ] || { echo "playlist_ui_load not built (needs the Qt layer)"; exit 0; }
QT_QPA_PLATFORM=offscreen "$exe"
