#!/usr/bin/env bash
# MP3 through CAudioFile side by side with the lame command-line tool, on the same input in
# one run: encoding 5 minutes of 44.1 kHz stereo at 128 kbps, quality 5, and decoding the
# resulting 5-minute 128 kbps file to a WAVE file. Both sides use the same libmp3lame.
set -euo pipefail
command -v lame >/dev/null || { echo "lame not installed: skipped"; exit 0; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
tool="$TESSARO_BENCH_BUILD/bench/mp3_tool"
# A sweep on the left and pink noise on the right, so the encoder has real work to do.
sox -n -r 44100 -c 2 -b 16 "$dir/in.wav" synth 300 sine 220-3520 pinknoise vol 0.5
lame --quiet -b 128 -q 5 "$dir/in.wav" "$dir/ref.mp3"
best() { # best of 3 runs: "wall_ms cpu_ms" (cpu = user + system, steadier on a busy machine)
  local bw=999999 bc=999999
  for _ in 1 2 3; do
    /usr/bin/time -o "$dir/time" -f '%e %U %S' "$@" > /dev/null 2>&1
    local out; out=$(tail -1 "$dir/time")
    local w c
    w=$(awk '{printf "%d", $1*1000}' <<<"$out"); c=$(awk '{printf "%d", ($2+$3)*1000}' <<<"$out")
    (( w < bw )) && bw=$w; (( c < bc )) && bc=$c
  done
  echo "$bw $bc"
}
report() { # label, ours "wall cpu", theirs "wall cpu"
  read -r ow oc <<<"$2"; read -r tw tc <<<"$3"
  awk -v l="$1" -v ow="$ow" -v oc="$oc" -v tw="$tw" -v tc="$tc" 'BEGIN{
    printf "%-34s ours %6d ms (cpu %6d)   lame %6d ms (cpu %6d)   ratio wall %.2f cpu %.2f\n",
      l, ow, oc, tw, tc, ow/(tw>0?tw:1), oc/(tc>0?tc:1)}'
}
report "encode 5 min stereo 128 kbps q5:" \
  "$(best "$tool" encode "$dir/in.wav" "$dir/ours.mp3" 128 5)" \
  "$(best lame --quiet -b 128 -q 5 "$dir/in.wav" "$dir/lame.mp3")"
report "decode 5 min 128 kbps to WAVE:" \
  "$(best "$tool" decode "$dir/ref.mp3" "$dir/ours.wav")" \
  "$(best lame --quiet --decode "$dir/ref.mp3" "$dir/lame.wav")"
