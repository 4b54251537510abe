#!/usr/bin/env bash
# Reading a 10-minute 44.1 kHz stereo WAVE file with ReadFrames32 in blocks of 8192 frames,
# side by side with `cat FILE > /dev/null` on the same file (both with a warm page cache).
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$TESSARO_CLI" tone "$dir/long.wav" --seconds 600 >/dev/null
cat "$dir/long.wav" > /dev/null
best() { # best of 5 wall-clock runs, in milliseconds
  local b=999999
  for _ in 1 2 3 4 5; do
    local s=$(date +%s%N); "$@" > /dev/null; local e=$(date +%s%N)
    local ms=$(( (e - s) / 1000000 )); (( ms < b )) && b=$ms
  done
  echo $b
}
ours=$(best "$TESSARO_BENCH_BUILD/bench/wave_read_tool" "$dir/long.wav")
theirs=$(best cat "$dir/long.wav")
echo "ReadFrames32 x8192: ${ours} ms   cat: ${theirs} ms   ratio: $(awk "BEGIN{printf \"%.2f\", $ours/($theirs>0?$theirs:1)}")"
