#!/usr/bin/env bash
# The effects dialog's pages on 5 minutes of 44.1 kHz stereo: run time, the GUI thread's
# longest gap between two 10 ms timer ticks (aim below 50 ms) and how long Cancel takes, for
# a tool run on the page's worker; `sox` doing the pitch and tempo changes for comparison.
# TESSARO_BENCH_BASELINE=<build folder of another checkout> measures that build's tool in the
# same run, alternating with this one (TESSARO_BENCH_ROUNDS rounds, default 1), each with the
# load average when it started.
set -euo pipefail
build=${TESSARO_BENCH_BUILD:-build-bench}
base=${TESSARO_BENCH_BASELINE:-}
rounds=${TESSARO_BENCH_ROUNDS:-1}
seconds=${TESSARO_BENCH_SECONDS:-300}
exe="$build/bench/effects_ui_load"
[ -x "$exe" ] || { echo "effects_ui_load not built (needs the Qt layer)"; exit 0; }
measure() {
  echo "-- $1 (load $(cut -d' ' -f1-3 /proc/loadavg))"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$2" "$seconds" 2>/dev/null
}
for ((r = 0; r < rounds; ++r)); do
  if [ -n "$base" ] && [ -x "$base/bench/effects_ui_load" ]; then
    measure "baseline" "$base/bench/effects_ui_load"
  fi
  measure "this build" "$exe"
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sox -n -r 44100 -c 2 -b 16 "$dir/in.wav" synth "$seconds" sine 440.7 sine 659.3 vol 0.25
for effect in "pitch -300" "tempo 0.75"; do
  s=$(date +%s%N)
  sox "$dir/in.wav" "$dir/out.wav" $effect
  e=$(date +%s%N)
  echo "sox $effect: wall $(( (e - s) / 1000000 )) ms"
done
