#!/usr/bin/env bash
# Resampling 5 minutes of 44.1 kHz stereo to 22.05 kHz and 22.05 kHz back to 44.1 kHz with
# `tessaro-cli resample`, side by side with `ffmpeg -ar` and sox `rate` on the same inputs
# (best of 3 wall-clock runs each, warm page cache). Prints x-real-time and the ratios.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
seconds=300
sox -n -r 44100 -c 2 -b 16 "$dir/in44.wav" synth $seconds sine 440 sine 660 vol 0.5
sox -n -r 22050 -c 2 -b 16 "$dir/in22.wav" synth $seconds sine 440 sine 660 vol 0.5
best() { # best of 3 wall-clock runs, in milliseconds
  local b=999999
  for _ in 1 2 3; do
    rm -f "$dir/out.wav"
    local s=$(date +%s%N)
    if ! "$@" > /dev/null 2>&1; then echo "failed: $*" >&2; exit 1; fi
    local e=$(date +%s%N)
    local ms=$(( (e - s) / 1000000 )); (( ms < b )) && b=$ms
  done
  echo $b
}
report() { # label ours ffmpeg sox
  awk -v l="$1" -v o="$2" -v f="$3" -v x="$4" -v s=$seconds 'BEGIN{
    printf "%-16s tessaro %6d ms (%5.0fx)  ffmpeg %6d ms (%5.0fx)  sox %6d ms (%5.0fx)  ffmpeg/tessaro %.2f  sox/tessaro %.2f\n",
      l, o, s*1000/o, f, s*1000/f, x, s*1000/x, f/o, x/o }'
}
for dir_case in "44100 22050 in44" "22050 44100 in22"; do
  set -- $dir_case
  ours=$(best "$TESSARO_CLI" resample "$dir/$3.wav" "$dir/out.wav" "$2")
  ff=$(best ffmpeg -loglevel error -y -i "$dir/$3.wav" -ar "$2" "$dir/out.wav")
  sx=$(best sox "$dir/$3.wav" "$dir/out.wav" rate "$2")
  report "$1 -> $2" "$ours" "$ff" "$sx"
done
