#!/usr/bin/env bash
# Converting 5 minutes of 44.1 kHz stereo WAVE to a 128 kbps MP3 with `tessaro-cli convert`,
# side by side with the `lame` command-line tool on the same input (best of 3 wall-clock
# runs each). Prints x-real-time and the ratio.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
seconds=300
sox -n -r 44100 -c 2 -b 16 "$dir/in.wav" synth $seconds sine 440 sine 660 vol 0.5
best() {
  local b=999999
  for _ in 1 2 3; do
    rm -f "$dir/out.mp3"
    local s=$(date +%s%N)
    if ! "$@" > /dev/null 2>&1; then echo "failed: $*" >&2; exit 1; fi
    local e=$(date +%s%N)
    local ms=$(( (e - s) / 1000000 )); (( ms < b )) && b=$ms
  done
  echo $b
}
ours=$(best "$TESSARO_CLI" convert "$dir/in.wav" "$dir/out.mp3" "1 2 16 4 44100 5 128")
lame=$(best lame --quiet -b 128 "$dir/in.wav" "$dir/out.mp3")
awk -v o="$ours" -v l="$lame" -v s=$seconds 'BEGIN{
  printf "WAVE -> MP3 128 kbps  tessaro %6d ms (%4.0fx)  lame %6d ms (%4.0fx)  tessaro/lame %.2f\n",
    o, s*1000/o, l, s*1000/l, o/l }'
