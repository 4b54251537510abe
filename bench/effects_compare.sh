#!/usr/bin/env bash
# The file effects on 5 minutes of 44.1 kHz 16-bit stereo, side by side with peer tools on
# the same input, compared on CPU time (user + system, best of 2 runs):
#   pitch +1 semitone: tessaro quality 2 and 8, rubberband default (R2) and --fine (R3),
#                      both --no-threads, and sox pitch;
#   tempo 125 %:       tessaro (quality 2), rubberband default and --fine, sox tempo;
#   reversal:          tessaro reverse and sox reverse.
# Needs TESSARO_CLI (bench/run.sh sets it) or a build folder as the first argument.
set -euo pipefail
cli=${TESSARO_CLI:-${1:-build-bench}/src/cli/tessaro-cli}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
seconds=300
# Two tones and soft noise: steady partials for the vocoder and something broadband.
sox -n -r 44100 -c 2 -b 16 "$dir/in.wav" synth $seconds sine 440 sine 660 pinknoise vol 0.4 remix - -

cpu() { # best of 2 runs: user + system seconds
  local best=""
  for _ in 1 2; do
    rm -f "$dir/out.wav"
    /usr/bin/time -o "$dir/time.txt" -f "%U %S" "$@" > /dev/null 2>&1 || true
    [ -s "$dir/out.wav" ] || { echo "failed: $*" >&2; exit 1; }
    local t
    t=$(awk '{printf "%.2f", $1 + $2}' "$dir/time.txt")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
  done
  echo "$best"
}
row() { printf "  %-34s %7.2f s CPU  (%5.0fx real time)\n" "$1" "$2" "$(awk -v c="$2" -v s=$seconds 'BEGIN{print (c>0)? s/c : 0}')"; }

echo "pitch +1 semitone, $seconds s stereo"
q2=$(cpu "$cli" pitch "$dir/in.wav" "$dir/out.wav" --interval 1 --quality 2); row "tessaro quality 2" "$q2"
q8=$(cpu "$cli" pitch "$dir/in.wav" "$dir/out.wav" --interval 1 --quality 8); row "tessaro quality 8" "$q8"
rb=$(cpu rubberband --no-threads -q -p 1 "$dir/in.wav" "$dir/out.wav"); row "rubberband --no-threads" "$rb"
rbf=$(cpu rubberband --no-threads -q --fine -p 1 "$dir/in.wav" "$dir/out.wav"); row "rubberband --no-threads --fine" "$rbf"
sp=$(cpu sox "$dir/in.wav" "$dir/out.wav" pitch 100); row "sox pitch 100" "$sp"
awk -v a="$q2" -v b="$rb" -v c="$q8" -v d="$rbf" 'BEGIN{printf "  quality 2 / rubberband: %.2f   quality 8 / rubberband --fine: %.2f\n", a/b, c/d}'

echo "tempo 125 %"
t5=$(cpu "$cli" tempo "$dir/in.wav" "$dir/out.wav" --tempo 5 --quality 2); row "tessaro tempo 5, quality 2" "$t5"
rbt=$(cpu rubberband --no-threads -q -T 1.25 "$dir/in.wav" "$dir/out.wav"); row "rubberband --no-threads -T 1.25" "$rbt"
rbtf=$(cpu rubberband --no-threads -q --fine -T 1.25 "$dir/in.wav" "$dir/out.wav"); row "rubberband --fine -T 1.25" "$rbtf"
st=$(cpu sox "$dir/in.wav" "$dir/out.wav" tempo 1.25); row "sox tempo 1.25" "$st"

echo "reversal"
rv=$(cpu "$cli" reverse "$dir/in.wav" "$dir/out.wav"); row "tessaro reverse" "$rv"
sr=$(cpu sox "$dir/in.wav" "$dir/out.wav" reverse); row "sox reverse" "$sr"
awk -v a="$rv" -v b="$sr" 'BEGIN{printf "  tessaro / sox: %.2f\n", (b>0)? a/b : 0}'
