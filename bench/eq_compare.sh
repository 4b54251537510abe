#!/usr/bin/env bash
# Post-equalization of 5 minutes of 16-bit stereo 44.1 kHz audio with a 1025-tap FIR:
# tessaro-cli posteq (equalizer, compressor and limiter on) against sox's fir effect with
# 1025 coefficients and ffmpeg's firequalizer with a 1025-tap filter (delay 512 samples).
# All three include reading and writing the WAVE files. Prints seconds and times real time.
set -euo pipefail
cli=${TESSARO_CLI:?set TESSARO_CLI to the tessaro-cli binary}
seconds=300
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" tone "$work/in.wav" --seconds $seconds --freq 997 >/dev/null
"$cli" eq-profile new "$work/bench.teq"
python3 - "$work/bench.teq" "$work/taps.txt" <<'PY'
import math, struct, sys
p = bytearray(open(sys.argv[1], 'rb').read())
struct.pack_into('<i', p, 276, 1)              # equalizer on
struct.pack_into('<i', p, 412, 1)              # compressor on
for band in range(15):                         # a bumpy curve
    struct.pack_into('<i', p, 132 + 4 * band, 20 + 4 * band)
open(sys.argv[1], 'wb').write(p)
n = 1024                                       # 1025 taps: a Hamming-windowed low-pass
with open(sys.argv[2], 'w') as f:
    for i in range(n + 1):
        x = i - n / 2
        h = 0.4 if x == 0 else math.sin(2 * math.pi * 0.2 * x) / (math.pi * x)
        f.write("%.12g\n" % (h * (0.54 - 0.46 * math.cos(2 * math.pi * i / n))))
PY

run() { # label, command...
  local label=$1; shift
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "$label: failed"; return; }
  end=$(date +%s.%N)
  python3 -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); print('%-32s %7.3f s  %7.1f x real time' % (sys.argv[3], t, $seconds / t))" "$start" "$end" "$label"
}

echo "post-equalization of $seconds s of 16-bit stereo 44.1 kHz audio, 1025 taps"
run "tessaro-cli posteq" "$cli" posteq "$work/in.wav" "$work/out_tessaro.wav" --profile "$work/bench.teq"
if command -v sox >/dev/null; then
  run "sox fir (1025 taps)" sox "$work/in.wav" "$work/out_sox.wav" fir "$work/taps.txt"
else
  echo "sox: not installed"
fi
if command -v ffmpeg >/dev/null; then
  run "ffmpeg firequalizer (1025 taps)" ffmpeg -nostdin -loglevel error -y -i "$work/in.wav" \
    -af "firequalizer=delay=$(python3 -c 'print(512/44100)'):gain_entry='entry(0,0);entry(1000,6);entry(8000,-6)'" \
    -c:a pcm_s16le "$work/out_ffmpeg.wav"
else
  echo "ffmpeg: not installed"
fi
