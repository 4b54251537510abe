#!/usr/bin/env bash
# The equalizer window while audio flows: slider-to-filter latency and GUI CPU while dragging.
# No peer program has this window, so the figures are held against one block (23 ms) for the
# latency and 10 % of one core for the dragging.
set -uo pipefail
build=${TESSARO_BENCH_BUILD:-build-bench}
exe="$build/bench/eq_ui_load"
[ -x "$exe" ] || { echo "eq_ui_load not built (needs the Qt layer)"; exit 0; }
xvfb-run -a -s "-screen 0 1280x1024x24" "$exe" 5
