#!/usr/bin/env bash
# Start-up time: from the command to a mapped, painted main window, under a virtual X server,
# median of 10 starts, beside the plainest Qt Widgets program (bench/qt_floor.cpp). The first
# start of tessaro in a fresh home measures the CPU speed figure; it is reported on its own,
# and the ten timed starts find the figure kept from it, as every start after the first does.
# Usage: startup_compare.sh [BUILD]   (default $TESSARO_BENCH_BUILD or build-bench)
set -euo pipefail
build=$(cd "${1:-${TESSARO_BENCH_BUILD:-build-bench}}" && pwd)
wait_tool="$build/bench/startup_wait"
floor="$build/bench/qt_floor"
app="$build/src/app/ui/tessaro"
for f in "$wait_tool" "$floor" "$app"; do
  [[ -x "$f" ]] || { echo "missing $f (build the benchmarks first)" >&2; exit 1; }
done
runs=${STARTUP_RUNS:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
cat >"$work/measure.sh" <<INNER
set -euo pipefail
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/run"
mkdir -p "\$HOME"
median() { sort -n | awk '{v[NR]=\$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
first=\$("$wait_tool" Tessaro "$app" | cut -d' ' -f2)
: >"$work/app.txt"; : >"$work/floor.txt"
for i in \$(seq $runs); do
  "$wait_tool" Tessaro "$app" | cut -d' ' -f2 >>"$work/app.txt"
  "$wait_tool" QtFloor "$floor" | cut -d' ' -f2 >>"$work/floor.txt"
done
printf '%-44s %10s\n' "start to painted window (ms)" "median"
printf '%-44s %10s\n' "tessaro, first start (measures the CPU)" "\$first"
printf '%-44s %10s\n' "tessaro" "\$(median <"$work/app.txt")"
printf '%-44s %10s\n' "plain Qt Widgets window (qt_floor)" "\$(median <"$work/floor.txt")"
INNER
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/measure.sh"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
