#!/usr/bin/env bash
# CPU time per second of audio for playback and recording at real time, tessaro-cli on the
# null backend next to peer tools pacing the same file at its own rate. Needs TESSARO_CLI.
set -uo pipefail
cli=${TESSARO_CLI:?set TESSARO_CLI to the tessaro-cli executable}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=10
"$cli" tone "$work/tone.wav" --seconds $seconds --format "0 2 16 4 44100 5 192" > /dev/null

# Prints "name: user+sys CPU as a percentage of the audio's duration".
measure() {
  local name=$1; shift
  local TIMEFORMAT='%U %S'
  { time "$@" > /dev/null 2>&1; } 2> "$work/time"
  awk -v n="$name" -v s=$seconds '{ printf "%-40s %6.3f %% of one core\n", n, ($1 + $2) * 100 / s }' "$work/time"
}

echo "CPU per second of 44.1 kHz stereo audio ($seconds s, real time):"
TESSARO_AUDIO=null measure "tessaro-cli play (null device)" "$cli" play "$work/tone.wav"
TESSARO_AUDIO=null measure "tessaro-cli record (null device)" "$cli" record "$work/take.wav" --seconds $seconds
if command -v ffmpeg > /dev/null; then
  measure "ffmpeg -re to the null muxer" ffmpeg -nostdin -loglevel error -re -i "$work/tone.wav" -f null -
fi
if command -v sox > /dev/null; then
  # sox does not pace; its total CPU still compares per second of audio.
  measure "sox to the null device (unpaced)" sox "$work/tone.wav" -t null -
fi
