#!/usr/bin/env bash
# CPU of the live displays (both signal windows, both meters) at 20 plots a second, under a
# virtual X server as a desktop would paint them. No peer program paints these windows, so the
# figure is held against the budget of 3 % of one core.
set -uo pipefail
build=${TESSARO_BENCH_BUILD:-build-bench}
exe="$build/bench/display_ui_load"
[ -x "$exe" ] || { echo "display_ui_load not built (needs the Qt layer)"; exit 0; }
xvfb-run -a -s "-screen 0 1280x1024x24" "$exe" 6
