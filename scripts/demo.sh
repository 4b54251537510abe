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
