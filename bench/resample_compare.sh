#!/usr/bin/env bash
# Resampling 5 minutes of 44.1 kHz stereo to 22.05 kHz and 22.05 kHz back to 44.1 kHz with
# `tessaro-cli resample`, side by side with `ffmpeg -ar` and sox `rate` on the same inputs,
# in one run (median of 3 each, warm page cache). Prints wall and processor seconds, then
# the peers' times over ours.
set -euo pipefail
: "${TESSARO_CLI:?set TESSARO_CLI to the tessaro-cli binary}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
seconds=300
source "$(dirname "$0")/timing.sh"
sox -n -r 44100 -c 2 -b 16 "$dir/in44.wav" synth $seconds sine 440 sine 660 vol 0.5
sox -n -r 22050 -c 2 -b 16 "$dir/in22.wav" synth $seconds sine 440 sine 660 vol 0.5
for dir_case in "44100 22050 in44" "22050 44100 in22"; do
  set -- $dir_case
  echo "resampling $seconds s of 16-bit stereo from $1 to $2 Hz (median of 3)"
  timed "tessaro-cli resample $1 -> $2" "$TESSARO_CLI" resample "$dir/$3.wav" "$dir/out.wav" "$2"
  timed "ffmpeg -ar $1 -> $2" ffmpeg -nostdin -loglevel error -y -i "$dir/$3.wav" -ar "$2" "$dir/out.wav"
  timed "sox rate $1 -> $2" sox "$dir/$3.wav" "$dir/out.wav" rate "$2"
  echo "  peer time / tessaro time:"
  ratio "tessaro-cli resample $1 -> $2" "ffmpeg -ar $1 -> $2"
  ratio "tessaro-cli resample $1 -> $2" "sox rate $1 -> $2"
done
