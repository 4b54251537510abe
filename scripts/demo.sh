#!/usr/bin/env bash
# What `make run` shows until the windows exist: tessaro-cli writes a WAVE file and describes it.
set -euo pipefail
build=${1:-build}
cli="$build/src/cli/tessaro-cli"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo "== tessaro-cli tone: a 3-second 440 Hz tone, 44.1 kHz 16-bit stereo"
"$cli" tone "$dir/tone.wav" --seconds 3 --freq 440
echo "== tessaro-cli info"
"$cli" info "$dir/tone.wav"
echo "== the same at 11025 Hz, 8-bit mono"
"$cli" tone "$dir/tone8.wav" --seconds 1 --format "0 1 8 1 11025 5 192"
"$cli" info "$dir/tone8.wav"
echo "== tessaro-cli convert: the first tone to a 128 kbps joint-stereo MP3, then described"
"$cli" convert "$dir/tone.wav" "$dir/tone.mp3" "1 18 16 4 44100 5 128"
"$cli" info "$dir/tone.mp3"
echo "== tessaro-cli resample: the first tone to 22050 Hz"
"$cli" resample "$dir/tone.wav" "$dir/tone22.wav" 22050
"$cli" info "$dir/tone22.wav"
echo "== more: run $cli without arguments for every command"
