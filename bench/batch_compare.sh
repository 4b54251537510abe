#!/usr/bin/env bash
# Batch conversion on several cores: COUNT WAVE files of SECONDS each (44.1 kHz stereo) to
# 128 kbps MP3 and to 22.05 kHz WAVE with `tessaro-cli batch --jobs N`, beside `xargs -P N`
# over `lame` and `ffmpeg` (and `sox` for the WAVE job) doing the same, for N = 1, 2 and every
# core. One run of each; prints wall seconds, files per second and x real time (audio seconds
# converted per wall second).
#   bench/batch_compare.sh [COUNT [SECONDS]]      (default 200 files of 180 s)
# The inputs take about 10.6 MB per minute of audio in the temporary folder (200 files of
# three minutes: 6.3 GB, plus the outputs of one run).
# TESSARO_CLI names the program (default: build/src/cli/tessaro-cli).
set -euo pipefail
count=${1:-200}
seconds=${2:-180}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cli=${TESSARO_CLI:-$here/../build/src/cli/tessaro-cli}
cores=$(nproc)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/in" "$dir/out"

# Different tones per file, so no two inputs are alike.
for i in $(seq -w 1 "$count"); do
  f=$((200 + 10#$i * 7))
  sox -n -r 44100 -c 2 -b 16 "$dir/in/f$i.wav" synth "$seconds" sine "$f" sine $((f * 3 / 2)) \
    vol 0.5
done
list=$(ls "$dir"/in/*.wav)

jobs_list="1 2"
(( cores > 2 )) && jobs_list="$jobs_list $cores"

# Runs the command with the output folder emptied first; prints wall seconds.
wall() {
  rm -rf "$dir/out" && mkdir "$dir/out"
  local s e
  s=$(date +%s%N)
  if ! "$@" > /dev/null 2> "$dir/err"; then
    echo "failed: $*" >&2
    cat "$dir/err" >&2
    exit 1
  fi
  e=$(date +%s%N)
  local made
  made=$(ls "$dir/out" | wc -l)
  if [ "$made" != "$count" ]; then
    echo "made $made of $count files: $*" >&2
    exit 1
  fi
  awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", (e - s) / 1e9 }'
}

row() {
  local label=$1 n=$2 secs=$3
  awk -v l="$label" -v n="$n" -v w="$secs" -v c="$count" -v a="$seconds" \
    'BEGIN { printf "  %-28s %2d jobs  wall %8.2f s  %7.2f files/s  %7.1f x real time\n",
             l, n, w, c / w, c * a / w }'
}

per_file() { # tool jobs: xargs -P over one command per file, OUT named after IN
  local n=$1; shift
  echo "$list" | xargs -P "$n" -I{} sh -c "$*" _ {}
}

echo "batch conversion: $count files of $seconds s, $cores cores"
echo "to MP3 128 kbps (quality 5):"
for n in $jobs_list; do
  row "tessaro-cli batch" "$n" "$(wall "$cli" batch $list --out "$dir/out" \
    --format "1 2 16 4 44100 5 128" --jobs "$n")"
  row "xargs -P lame" "$n" "$(wall per_file "$n" \
    'lame --quiet -q 5 -b 128 "$1" "'"$dir"'/out/$(basename "$1" .wav).mp3"')"
  row "xargs -P ffmpeg" "$n" "$(wall per_file "$n" \
    'ffmpeg -nostdin -loglevel error -threads 1 -i "$1" -c:a libmp3lame -b:a 128k \
      -compression_level 5 "'"$dir"'/out/$(basename "$1" .wav).mp3"')"
done
echo "to 22.05 kHz WAVE:"
for n in $jobs_list; do
  row "tessaro-cli batch" "$n" "$(wall "$cli" batch $list --out "$dir/out" \
    --format "0 2 16 4 22050 5 128" --jobs "$n")"
  row "xargs -P ffmpeg" "$n" "$(wall per_file "$n" \
    'ffmpeg -nostdin -loglevel error -threads 1 -i "$1" -ar 22050 \
      "'"$dir"'/out/$(basename "$1")"')"
  row "xargs -P sox" "$n" "$(wall per_file "$n" \
    'sox "$1" "'"$dir"'/out/$(basename "$1")" rate 22050')"
done
