#!/usr/bin/env bash
# Decoding 5 minutes of 128 kbps AAC-LC, as M4A and as ADTS, with CAudioFile (FAAD2 behind
# our MP4 box reader and stream buffer) side by side with the faad command-line tool writing
# raw PCM to /dev/null, on the same files in one run. Best of 5 wall-clock runs each.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
src='anoisesrc=c=pink:a=0.08:d=300:r=44100'
tone='aevalsrc=0.3*sin(2*PI*(220+40*sin(t))*t)|0.3*sin(2*PI*(330+50*sin(0.7*t))*t):s=44100:d=300'
ffmpeg -hide_banner -loglevel error -f lavfi -i "$src" -f lavfi -i "$tone" \
  -filter_complex '[0][1]amix=inputs=2:normalize=0' -ac 2 -c:a aac -b:a 128k "$dir/five.m4a"
ffmpeg -hide_banner -loglevel error -i "$dir/five.m4a" -c:a copy -f adts "$dir/five.aac"
best() { # best of 5 wall-clock runs, in milliseconds
  local b=999999
  for _ in 1 2 3 4 5; do
    local s=$(date +%s%N); "$@" > /dev/null 2>&1; local e=$(date +%s%N)
    local ms=$(( (e - s) / 1000000 )); (( ms < b )) && b=$ms
  done
  echo $b
}
for f in five.m4a five.aac; do
  ours=$(best "$TESSARO_BENCH_BUILD/bench/aac_decode_tool" "$dir/$f")
  theirs=$(best faad -f 2 -o /dev/null "$dir/$f")
  echo "$f: CAudioFile ${ours} ms   faad: ${theirs} ms   ratio: $(awk "BEGIN{printf \"%.2f\", $ours/($theirs>0?$theirs:1)}")"
done
"$TESSARO_BENCH_BUILD/bench/aac_decode_tool" "$dir/five.m4a"
"$TESSARO_BENCH_BUILD/bench/aac_decode_tool" "$dir/five.aac"
