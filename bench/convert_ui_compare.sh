#!/usr/bin/env bash
# "Converting File..." on 5 minutes of 44.1 kHz stereo WAVE into a resampled 22.05 kHz MP3:
# the GUI thread's longest gap between two 10 ms timer ticks while the conversion runs on the
# dialog's worker (aim below 50 ms), against the same conversion on the GUI thread, and the
# wall time against `lame --resample` doing the same job.
# TESSARO_BENCH_BASELINE=<build folder of another checkout> measures that build's tool in the
# same run, alternating with this one (TESSARO_BENCH_ROUNDS rounds, default 1), each line
# with the load average when it started.
set -euo pipefail
build=${TESSARO_BENCH_BUILD:-build-bench}
base=${TESSARO_BENCH_BASELINE:-}
rounds=${TESSARO_BENCH_ROUNDS:-1}
exe="$build/bench/convert_ui_load"
[ -x "$exe" ] || { echo "convert_ui_load not built (needs the Qt layer)"; exit 0; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sox -n -r 44100 -c 2 -b 16 "$dir/in.wav" synth 300 sine 437.3 sine 1311.9 vol 0.5
measure() {
  echo "-- $1 (load $(cut -d' ' -f1-3 /proc/loadavg))"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$2" "$dir/in.wav" "$dir/out.mp3" "1 2 16 4 22050 5 128"
}
for ((r = 0; r < rounds; ++r)); do
  if [ -n "$base" ] && [ -x "$base/bench/convert_ui_load" ]; then
    measure "baseline" "$base/bench/convert_ui_load"
  fi
  measure "this build" "$exe"
done
s=$(date +%s%N)
lame --quiet --resample 22.05 -b 128 "$dir/in.wav" "$dir/lame.mp3"
e=$(date +%s%N)
echo "lame --resample 22.05 -b 128: wall $(( (e - s) / 1000000 )) ms"
