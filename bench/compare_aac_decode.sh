#!/usr/bin/env bash
# Decoding 5 minutes of 128 kbps AAC-LC, as M4A and as ADTS, with CAudioFile (FAAD2 behind
# our MP4 box reader and stream buffer) side by side with the faad command-line tool writing
# raw PCM to /dev/null, on the same files in one run (median of 3 each). Prints wall and
# processor seconds, then faad's times over ours.
set -euo pipefail
: "${TESSARO_BENCH_BUILD:?set TESSARO_BENCH_BUILD to the benchmark build folder}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
seconds=300
source "$(dirname "$0")/timing.sh"
src='anoisesrc=c=pink:a=0.08:d=300:r=44100'
tone='aevalsrc=0.3*sin(2*PI*(220+40*sin(t))*t)|0.3*sin(2*PI*(330+50*sin(0.7*t))*t):s=44100:d=300'
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "$src" -f lavfi -i "$tone" \
  -filter_complex '[0][1]amix=inputs=2:normalize=0' -ac 2 -c:a aac -b:a 128k "$dir/five.m4a"
ffmpeg -nostdin -hide_banner -loglevel error -i "$dir/five.m4a" -c:a copy -f adts "$dir/five.aac"
for f in five.m4a five.aac; do
  echo "decoding $seconds s of 128 kbps AAC-LC stereo, $f (median of 3)"
  timed "CAudioFile $f" "$TESSARO_BENCH_BUILD/bench/aac_decode_tool" "$dir/$f"
  timed "faad $f" faad -f 2 -o /dev/null "$dir/$f"
  echo "  peer time / tessaro time:"
  ratio "CAudioFile $f" "faad $f"
done
"$TESSARO_BENCH_BUILD/bench/aac_decode_tool" "$dir/five.m4a"
"$TESSARO_BENCH_BUILD/bench/aac_decode_tool" "$dir/five.aac"
