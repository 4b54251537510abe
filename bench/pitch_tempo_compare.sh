#!/usr/bin/env bash
# Pitch shifting and tempo change side by side with the peer tools, on the same 16-bit
# 44.1 kHz inputs in one run:
#   inputs: tones at 440 Hz, 1 kHz and 3 kHz (none on a bin centre of the 2048-point frame),
#           the chord A4 + E5, a harmonic vowel (a 140 Hz sawtooth under a low-pass) and
#           speech (espeak-ng; a gliding, syllable-shaped vowel where it is missing), each with
#           a quarter second of silence before and after;
#   tools:  tessaro-cli at quality 2 and 8, rubberband in its default (R2) and --fine (R3)
#           engines (--no-threads), and sox pitch / sox tempo.
# For every interval from -12 to +12 semitones and every tempo step (25, 50, 75, 125, 200 %)
# it prints the level change of the sounding part (dB), THD+N for tones (dB; the fit figure
# also counts slow wobble of the tone's pitch or level), the balance of
# the chord's notes (dB), the onset delay (ms), the length error (frames) and the CPU time.
# A closing section times all tools on a minute of stereo.
# Needs TESSARO_CLI and TESSARO_BENCH_BUILD (bench/run.sh sets them) or a build folder as the
# first argument, configured with -DTESSARO_BENCH=ON.
set -euo pipefail
build=${TESSARO_BENCH_BUILD:-${1:-build-bench}}
cli=${TESSARO_CLI:-$build/src/cli/tessaro-cli}
measure=$build/bench/effect_measure_tool
for tool in sox rubberband; do
  command -v $tool > /dev/null || { echo "$tool not installed (scripts/install-deps.sh --bench): skipped"; exit 0; }
done
[ -x "$measure" ] || { echo "missing $measure: build with -DTESSARO_BENCH=ON"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Quarter second of silence, the sound with 5 ms fades, quarter second of silence.
framed() { # name, seconds, synth arguments...
  local name=$1 secs=$2
  shift 2
  sox -n -r 44100 -c 1 -b 16 "$dir/body.wav" synth "$secs" "$@" fade 0.005 "$secs" 0.005
  sox -n -r 44100 -c 1 -b 16 "$dir/pad.wav" trim 0 0.25
  sox "$dir/pad.wav" "$dir/body.wav" "$dir/pad.wav" "$dir/$name.wav"
}
framed tone440 2 sine 440 vol 0.5
framed tone1k 2 sine 1000 vol 0.5
framed tone3k 2 sine 3000 vol 0.5
framed chord 2 sine 440 sine 659.26 remix - vol 0.3
sox -n -r 44100 -c 1 -b 16 "$dir/saw.wav" synth 2 sawtooth 140 lowpass 3000 vol 0.4
sox "$dir/pad.wav" "$dir/saw.wav" "$dir/pad.wav" "$dir/vowel.wav"
if command -v espeak-ng > /dev/null; then
  espeak-ng -w "$dir/raw.wav" "The quick brown fox jumps over the lazy dog. Pitch and tempo should sound right."
  sox "$dir/raw.wav" -r 44100 -b 16 "$dir/sp.wav" rate -v
  sox "$dir/pad.wav" "$dir/sp.wav" "$dir/pad.wav" "$dir/speech.wav"
  speech="speech (espeak-ng)"
else
  sox -n -r 44100 -c 1 -b 16 "$dir/sp.wav" synth 3 sawtooth 110:170 lowpass 2500 tremolo 4 90 vol 0.4
  sox "$dir/pad.wav" "$dir/sp.wav" "$dir/pad.wav" "$dir/speech.wav"
  speech="speech-like glide (espeak-ng missing)"
fi

# Runs one command, prints its CPU seconds (user + system); the output goes to $dir/out.wav.
run() {
  rm -f "$dir/out.wav"
  /usr/bin/time -o "$dir/time.txt" -f "%U %S" "$@" > /dev/null 2>&1 || true
  [ -s "$dir/out.wav" ] || { echo "-"; return; }
  awk '{printf "%.2f", $1 + $2}' "$dir/time.txt"
}

# One result line: tool, cpu, input, stretch, ratio, tones...
report() {
  local tool=$1 cpu=$2 input=$3 stretch=$4 ratio=$5
  shift 5
  if [ "$cpu" = "-" ]; then
    printf "    %-20s failed\n" "$tool"
    return
  fi
  local m
  m=$("$measure" "$dir/$input.wav" "$dir/out.wav" "$stretch" "$ratio" "$@")
  awk -v tool="$tool" -v cpu="$cpu" -v m="$m" 'BEGIN{
    n = split(m, kv, " "); for (i = 1; i <= n; ++i) { split(kv[i], p, "="); v[p[1]] = p[2] }
    extra = ("thdn" in v) ? sprintf("THD+N %6.1f dB (fit %6.1f)", v["thdn"], v["fit"]) : \
            ("note1" in v) ? sprintf("notes %+5.2f %+5.2f dB", v["note1"], v["note2"]) : ""
    printf "    %-20s level %+6.2f dB  %-31s onset %+6.1f ms  length %+6d  cpu %5.2f s\n",
      tool, v["level"], extra, v["onset"], v["length"], cpu }'
}

declare -A tones=([tone440]="440" [tone1k]="1000" [tone3k]="3000" [chord]="440 659.26" [vowel]="" [speech]="")
declare -A names=([tone440]="tone 440 Hz" [tone1k]="tone 1 kHz" [tone3k]="tone 3 kHz" [chord]="chord A4 + E5"
                  [vowel]="harmonic vowel 140 Hz" [speech]="$speech")

echo "pitch: level change, THD+N or note balance, onset delay, length error, CPU"
for input in tone440 tone1k tone3k chord vowel speech; do
  echo "== ${names[$input]}"
  for s in -12 -7 -3 -1 1 3 7 12; do
    ratio=$(awk -v s="$s" 'BEGIN{printf "%.6f", 2^(s/12)}')
    echo "  interval $s"
    # shellcheck disable=SC2086
    {
      report "tessaro q2" "$(run "$cli" pitch "$dir/$input.wav" "$dir/out.wav" --interval "$s" --quality 2)" "$input" 1 "$ratio" ${tones[$input]}
      report "tessaro q8" "$(run "$cli" pitch "$dir/$input.wav" "$dir/out.wav" --interval "$s" --quality 8)" "$input" 1 "$ratio" ${tones[$input]}
      report "rubberband" "$(run rubberband --no-threads -q -p "$s" "$dir/$input.wav" "$dir/out.wav")" "$input" 1 "$ratio" ${tones[$input]}
      report "rubberband --fine" "$(run rubberband --no-threads -q --fine -p "$s" "$dir/$input.wav" "$dir/out.wav")" "$input" 1 "$ratio" ${tones[$input]}
      report "sox pitch" "$(run sox "$dir/$input.wav" "$dir/out.wav" pitch "$((s * 100))")" "$input" 1 "$ratio" ${tones[$input]}
    }
  done
done

echo
echo "tempo: the same measures; tessaro corrects the pitch (quality 2 and 8) or not"
for input in tone1k chord speech; do
  echo "== ${names[$input]}"
  for t in 1 2 3 5 8; do
    tempo=$(awk -v t="$t" 'BEGIN{printf "%.2f", t / 4}')
    stretch=$(awk -v t="$t" 'BEGIN{printf "%.6f", 4 / t}')
    echo "  tempo $((25 * t)) %"
    # shellcheck disable=SC2086
    {
      report "tessaro q2" "$(run "$cli" tempo "$dir/$input.wav" "$dir/out.wav" --tempo "$t" --quality 2)" "$input" "$stretch" 1 ${tones[$input]}
      report "tessaro q8" "$(run "$cli" tempo "$dir/$input.wav" "$dir/out.wav" --tempo "$t" --quality 8)" "$input" "$stretch" 1 ${tones[$input]}
      report "tessaro uncorrected" "$(run "$cli" tempo "$dir/$input.wav" "$dir/out.wav" --tempo "$t" --no-pitch-correction)" "$input" "$stretch" "$tempo" ${tones[$input]}
      report "rubberband" "$(run rubberband --no-threads -q -T "$tempo" "$dir/$input.wav" "$dir/out.wav")" "$input" "$stretch" 1 ${tones[$input]}
      report "rubberband --fine" "$(run rubberband --no-threads -q --fine -T "$tempo" "$dir/$input.wav" "$dir/out.wav")" "$input" "$stretch" 1 ${tones[$input]}
      report "sox tempo" "$(run sox "$dir/$input.wav" "$dir/out.wav" tempo "$tempo")" "$input" "$stretch" 1 ${tones[$input]}
    }
  done
done

echo
echo "CPU time on 60 s of stereo (two tones and pink noise), best of 2"
sox -n -r 44100 -c 2 -b 16 "$dir/long.wav" synth 60 sine 440 sine 660 pinknoise vol 0.4 remix - -
best() {
  local a b
  a=$(run "$@")
  b=$(run "$@")
  awk -v a="$a" -v b="$b" 'BEGIN{print (a < b) ? a : b}'
}
q2=$(best "$cli" pitch "$dir/long.wav" "$dir/out.wav" --interval 3 --quality 2)
q8=$(best "$cli" pitch "$dir/long.wav" "$dir/out.wav" --interval 3 --quality 8)
rb=$(best rubberband --no-threads -q -p 3 "$dir/long.wav" "$dir/out.wav")
rbf=$(best rubberband --no-threads -q --fine -p 3 "$dir/long.wav" "$dir/out.wav")
sp=$(best sox "$dir/long.wav" "$dir/out.wav" pitch 300)
t2=$(best "$cli" tempo "$dir/long.wav" "$dir/out.wav" --tempo 5 --quality 2)
t8=$(best "$cli" tempo "$dir/long.wav" "$dir/out.wav" --tempo 5 --quality 8)
rbt=$(best rubberband --no-threads -q -T 1.25 "$dir/long.wav" "$dir/out.wav")
rbtf=$(best rubberband --no-threads -q --fine -T 1.25 "$dir/long.wav" "$dir/out.wav")
st=$(best sox "$dir/long.wav" "$dir/out.wav" tempo 1.25)
printf "  pitch +3:   tessaro q2 %5.2f s  q8 %5.2f s  rubberband %5.2f s  --fine %5.2f s  sox %5.2f s\n" "$q2" "$q8" "$rb" "$rbf" "$sp"
printf "  tempo 125%%: tessaro q2 %5.2f s  q8 %5.2f s  rubberband %5.2f s  --fine %5.2f s  sox %5.2f s\n" "$t2" "$t8" "$rbt" "$rbtf" "$st"
awk -v a="$q2" -v b="$rb" -v c="$q8" -v d="$rbf" 'BEGIN{
  printf "  pitch: rubberband / tessaro q2 = %.1fx, rubberband --fine / tessaro q8 = %.1fx\n", b / a, d / c }'
awk -v a="$t2" -v b="$rbt" -v c="$t8" -v d="$rbtf" 'BEGIN{
  printf "  tempo: rubberband / tessaro q2 = %.1fx, rubberband --fine / tessaro q8 = %.1fx\n", b / a, d / c }'
