#!/usr/bin/env bash
# Pitch shifting and tempo change side by side with the peer tools, on the same 16-bit
# 44.1 kHz inputs in one run:
#   inputs: tones at 440 Hz, 1 kHz and 3 kHz (none on a bin centre of the 2048-point frame),
#           the chord A4 + E5, a harmonic vowel (a 140 Hz sawtooth under a low-pass), speech
#           (espeak-ng; a gliding, syllable-shaped vowel where it is missing), the A2 triad,
#           major thirds on 110, 147, 196, 262 and 349 Hz, a 140 Hz pulse train, a train of
#           drum-like hits, and the speech centred in stereo with independent noise 40 dB down
#           in each channel; each with a quarter second of silence before and after;
#   tools:  tessaro-cli at quality 2 and 8 (and, with TESSARO_CLI_BEFORE set, another build's
#           tessaro-cli as "before"), rubberband in its default (R2) and --fine (R3) engines
#           (--no-threads), and sox pitch / sox tempo.
# For every interval and every tempo step it prints the level change of the sounding part
# (dB) and what fits the input: THD+N (dB; power outside +-2 % of every note or harmonic) and
# the largest note error (cents) for tones, chords and the vowel (the fit figure of a single
# tone also counts slow wobble of its pitch or level), the balance of two notes (dB), the
# crest factor (dB, the input's in brackets), the L/R correlation and the mono sum's change
# against the channels' (dB), the periodic speech frames kept of the input's and the share
# that hold their pitch within 50 cents, the pre-echo before the hits (ms to -50 dB, loudest
# dB); then the onset delay (ms), the length error (frames) and the CPU time.
# A closing section times all tools on a minute of stereo.
# Needs TESSARO_CLI and TESSARO_BENCH_BUILD (bench/run.sh sets them) or a build folder as the
# first argument, configured with -DTESSARO_BENCH=ON.
set -euo pipefail
build=${TESSARO_BENCH_BUILD:-${1:-build-bench}}
cli=${TESSARO_CLI:-$build/src/cli/tessaro-cli}
before=${TESSARO_CLI_BEFORE:-}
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
  sox "$dir/pad.wav" "$dir/body.wav" "$dir/pad.wav" "$dir/$name.wav"
}
sox -n -r 44100 -c 1 -b 16 "$dir/pad.wav" trim 0 0.25
framed tone440 2 sine 440 vol 0.5
framed tone1k 2 sine 1000 vol 0.5
framed tone3k 2 sine 3000 vol 0.5
framed chord 2 sine 440 sine 659.26 remix - vol 0.3
framed chord3 2 sine 440 sine 554.37 sine 659.26 remix - vol 0.25
framed triadA2 2 sine 110 sine 138.59 sine 164.81 remix - vol 0.25
for root in 110 147 196 262 349; do
  framed "third$root" 2 sine "$root" sine "$(awk -v r="$root" 'BEGIN{printf "%.2f", r * 2^(4/12)}')" remix - vol 0.3
done
# Made at 8 times the rate, so that what the naive waveforms fold back is filtered away.
sox -r 352800 -n -r 44100 -c 1 -b 16 "$dir/saw.wav" synth 2 sawtooth 140 vol 0.4 lowpass 3000
sox "$dir/pad.wav" "$dir/saw.wav" "$dir/pad.wav" "$dir/vowel.wav"
# A pulse train: a square wave of 3 % duty without its DC, band-limited.
sox -r 352800 -n -r 44100 -c 1 -b 16 "$dir/pl.wav" synth 2 square 140 0 0 3 vol 0.3 highpass 30 lowpass 6000
sox "$dir/pad.wav" "$dir/pl.wav" "$dir/pad.wav" "$dir/pulse.wav"
# Drum-like hits: noise and a 180 Hz thump that start at once and die away within 150 ms, one
# every 400 ms.
sox -n -r 44100 -c 1 -b 16 "$dir/hit.wav" synth 0.15 whitenoise synth 0.15 sine mix 180 fade l 0 0.15 0.15 vol 0.7
sox "$dir/hit.wav" "$dir/hits1.wav" pad 0 0.25 repeat 5
sox "$dir/pad.wav" "$dir/hits1.wav" "$dir/hits.wav"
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
# The speech in the middle of a stereo image, with independent white noise 40 dB below its
# RMS level in each channel (the second channel's noise is the first's reversed).
rms=$(sox "$dir/speech.wav" -n stat 2>&1 | awk '/RMS +amplitude/{print $3}')
nvol=$(awk -v r="$rms" 'BEGIN{printf "%.6f", r * 0.01 * sqrt(3)}')
len=$(soxi -D "$dir/speech.wav")
sox -n -r 44100 -c 1 -b 16 "$dir/nl.wav" synth "$len" whitenoise vol "$nvol"
sox "$dir/nl.wav" "$dir/nr.wav" reverse
sox -m "$dir/speech.wav" "$dir/nl.wav" "$dir/vl.wav"
sox -m "$dir/speech.wav" "$dir/nr.wav" "$dir/vr.wav"
sox -M "$dir/vl.wav" "$dir/vr.wav" "$dir/stereo.wav"

# Runs one command, prints its CPU seconds (user + system); the output goes to $dir/out.wav.
run() {
  rm -f "$dir/out.wav"
  /usr/bin/time -o "$dir/time.txt" -f "%U %S" "$@" > /dev/null 2>&1 || true
  [ -s "$dir/out.wav" ] || { echo "-"; return; }
  awk '{printf "%.2f", $1 + $2}' "$dir/time.txt"
}

# One result line: tool, cpu, input, stretch, ratio, measure arguments...
report() {
  local tool=$1 cpu=$2 input=$3 stretch=$4 ratio=$5
  shift 5
  if [ "$cpu" = "-" ]; then
    printf "    %-20s failed\n" "$tool"
    return
  fi
  local m
  m=$("$measure" "$dir/$input.wav" "$dir/out.wav" "$stretch" "$ratio" "$@")
  awk -v tool="$tool" -v cpu="$cpu" -v m="$m" -v kind="${kinds[$input]:-}" 'BEGIN{
    n = split(m, kv, " "); for (i = 1; i <= n; ++i) { split(kv[i], p, "="); v[p[1]] = p[2] }
    extra = ""
    if ("thdn" in v) extra = extra sprintf("THD+N %6.1f dB  cents %+6.1f  ", v["thdn"], v["cents"])
    if ("fit" in v) extra = extra sprintf("fit %6.1f  ", v["fit"])
    if ("note1" in v) extra = extra sprintf("notes %+5.2f %+5.2f dB  ", v["note1"], v["note2"])
    if (kind ~ /crest/) extra = extra sprintf("crest %5.1f (%4.1f) dB  ", v["crest"], v["crestin"])
    if ("corr" in v) extra = extra sprintf("L/R corr %+6.3f (%5.3f)  mono %+5.2f dB  ", v["corr"], v["corrin"], v["mono"])
    if ("periodic" in v) extra = extra sprintf("periodic %7s  held %3d %%  ", v["periodic"], v["held"])
    if ("pre" in v) extra = extra sprintf("pre-echo %5.1f ms %6.1f dB  ", v["pre"], v["prelevel"])
    printf "    %-20s level %+6.2f dB  %s onset %+6.1f ms  length %+6d  cpu %5.2f s\n",
      tool, v["level"], extra, v["onset"], v["length"], cpu }'
}

declare -A tones=([tone440]="440" [tone1k]="1000" [tone3k]="3000" [chord]="440 659.26"
                  [chord3]="440 554.37 659.26" [triadA2]="110 138.59 164.81" [vowel]="h140"
                  [speech]="speech" [stereo]="speech" [pulse]="h140" [hits]="hits")
declare -A names=([tone440]="tone 440 Hz" [tone1k]="tone 1 kHz" [tone3k]="tone 3 kHz" [chord]="chord A4 + E5"
                  [chord3]="chord A4 C#5 E5" [triadA2]="A2 triad (110, 138.6, 164.8 Hz)"
                  [vowel]="harmonic vowel 140 Hz" [speech]="$speech" [pulse]="pulse train 140 Hz"
                  [hits]="drum-like hits" [stereo]="stereo: $speech centred, noise -40 dB per channel")
declare -A kinds=([pulse]="crest" [vowel]="crest")
for root in 110 147 196 262 349; do
  tones[third$root]="$root $(awk -v r="$root" 'BEGIN{printf "%.2f", r * 2^(4/12)}')"
  names[third$root]="major third on $root Hz"
done

# One pitch setting for every tool: input, interval.
pitch_rows() {
  local input=$1 s=$2 ratio
  ratio=$(awk -v s="$s" 'BEGIN{printf "%.6f", 2^(s/12)}')
  echo "  interval $s"
  # shellcheck disable=SC2086
  {
    if [ -n "$before" ]; then
      report "before q2" "$(run "$before" pitch "$dir/$input.wav" "$dir/out.wav" --interval "$s" --quality 2)" "$input" 1 "$ratio" ${tones[$input]}
      report "before q8" "$(run "$before" pitch "$dir/$input.wav" "$dir/out.wav" --interval "$s" --quality 8)" "$input" 1 "$ratio" ${tones[$input]}
    fi
    report "tessaro q2" "$(run "$cli" pitch "$dir/$input.wav" "$dir/out.wav" --interval "$s" --quality 2)" "$input" 1 "$ratio" ${tones[$input]}
    report "tessaro q8" "$(run "$cli" pitch "$dir/$input.wav" "$dir/out.wav" --interval "$s" --quality 8)" "$input" 1 "$ratio" ${tones[$input]}
    report "rubberband" "$(run rubberband --no-threads -q -p "$s" "$dir/$input.wav" "$dir/out.wav")" "$input" 1 "$ratio" ${tones[$input]}
    report "rubberband --fine" "$(run rubberband --no-threads -q --fine -p "$s" "$dir/$input.wav" "$dir/out.wav")" "$input" 1 "$ratio" ${tones[$input]}
    report "sox pitch" "$(run sox "$dir/$input.wav" "$dir/out.wav" pitch "$((s * 100))")" "$input" 1 "$ratio" ${tones[$input]}
  }
}

# One tempo setting for every tool: input, tempo index (1..8 = 25..200 %).
tempo_rows() {
  local input=$1 t=$2 tempo stretch
  tempo=$(awk -v t="$t" 'BEGIN{printf "%.2f", t / 4}')
  stretch=$(awk -v t="$t" 'BEGIN{printf "%.6f", 4 / t}')
  echo "  tempo $((25 * t)) %"
  # shellcheck disable=SC2086
  {
    if [ -n "$before" ]; then
      report "before q2" "$(run "$before" tempo "$dir/$input.wav" "$dir/out.wav" --tempo "$t" --quality 2)" "$input" "$stretch" 1 ${tones[$input]}
      report "before q8" "$(run "$before" tempo "$dir/$input.wav" "$dir/out.wav" --tempo "$t" --quality 8)" "$input" "$stretch" 1 ${tones[$input]}
    fi
    report "tessaro q2" "$(run "$cli" tempo "$dir/$input.wav" "$dir/out.wav" --tempo "$t" --quality 2)" "$input" "$stretch" 1 ${tones[$input]}
    report "tessaro q8" "$(run "$cli" tempo "$dir/$input.wav" "$dir/out.wav" --tempo "$t" --quality 8)" "$input" "$stretch" 1 ${tones[$input]}
    report "tessaro uncorrected" "$(run "$cli" tempo "$dir/$input.wav" "$dir/out.wav" --tempo "$t" --no-pitch-correction)" "$input" "$stretch" "$tempo" ${tones[$input]}
    report "rubberband" "$(run rubberband --no-threads -q -T "$tempo" "$dir/$input.wav" "$dir/out.wav")" "$input" "$stretch" 1 ${tones[$input]}
    report "rubberband --fine" "$(run rubberband --no-threads -q --fine -T "$tempo" "$dir/$input.wav" "$dir/out.wav")" "$input" "$stretch" 1 ${tones[$input]}
    report "sox tempo" "$(run sox "$dir/$input.wav" "$dir/out.wav" tempo "$tempo")" "$input" "$stretch" 1 ${tones[$input]}
  }
}

echo "pitch: level change, what fits the input, onset delay, length error, CPU"
for input in tone440 tone1k tone3k chord vowel speech; do
  echo "== ${names[$input]}"
  for s in -12 -7 -3 -1 1 3 7 12; do pitch_rows "$input" "$s"; done
done
for input in triadA2 pulse; do
  echo "== ${names[$input]}"
  for s in -12 -5 5 12; do pitch_rows "$input" "$s"; done
done
for input in third110 third147 third196 third262 third349 hits stereo; do
  echo "== ${names[$input]}"
  for s in -5 5; do pitch_rows "$input" "$s"; done
done

echo
echo "tempo: the same measures; tessaro corrects the pitch (quality 2 and 8) or not"
for input in tone1k chord chord3 speech; do
  echo "== ${names[$input]}"
  for t in 1 2 3 5 8; do tempo_rows "$input" "$t"; done
done
for input in hits stereo; do
  echo "== ${names[$input]}"
  for t in 2 8; do tempo_rows "$input" "$t"; done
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
if [ -n "$before" ]; then
  bq2=$(best "$before" pitch "$dir/long.wav" "$dir/out.wav" --interval 3 --quality 2)
  bq8=$(best "$before" pitch "$dir/long.wav" "$dir/out.wav" --interval 3 --quality 8)
  bt2=$(best "$before" tempo "$dir/long.wav" "$dir/out.wav" --tempo 5 --quality 2)
  bt8=$(best "$before" tempo "$dir/long.wav" "$dir/out.wav" --tempo 5 --quality 8)
  printf "  before:     pitch +3 q2 %5.2f s  q8 %5.2f s;  tempo 125%% q2 %5.2f s  q8 %5.2f s\n" "$bq2" "$bq8" "$bt2" "$bt8"
fi
printf "  pitch +3:   tessaro q2 %5.2f s  q8 %5.2f s  rubberband %5.2f s  --fine %5.2f s  sox %5.2f s\n" "$q2" "$q8" "$rb" "$rbf" "$sp"
printf "  tempo 125%%: tessaro q2 %5.2f s  q8 %5.2f s  rubberband %5.2f s  --fine %5.2f s  sox %5.2f s\n" "$t2" "$t8" "$rbt" "$rbtf" "$st"
awk -v a="$q2" -v b="$rb" -v c="$q8" -v d="$rbf" 'BEGIN{
  printf "  pitch: rubberband / tessaro q2 = %.1fx, rubberband --fine / tessaro q8 = %.1fx\n", b / a, d / c }'
awk -v a="$t2" -v b="$rbt" -v c="$t8" -v d="$rbtf" 'BEGIN{
  printf "  tempo: rubberband / tessaro q2 = %.1fx, rubberband --fine / tessaro q8 = %.1fx\n", b / a, d / c }'
