#!/usr/bin/env bash
# Post-equalization of 5 minutes of 16-bit stereo 44.1 kHz audio with a 1025-tap FIR:
# tessaro-cli posteq (equalizer, compressor and limiter on) against sox's fir effect with
# 1025 coefficients and ffmpeg's firequalizer with a 1025-tap filter (delay 512 samples).
# All three include reading and writing the WAVE files. Each runs three times in one go; the
# median wall and processor seconds are printed, then the peers' times over ours.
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

source "$(dirname "$0")/timing.sh"
delay=$(python3 -c 'print(512/44100)')

echo "post-equalization of $seconds s of 16-bit stereo 44.1 kHz audio, 1025 taps (median of 3)"
timed "tessaro-cli posteq (EQ + compressor + limiter)" "$cli" posteq "$work/in.wav" "$work/out_tessaro.wav" --profile "$work/bench.teq"
if command -v sox >/dev/null; then
  timed "sox fir (1025 taps)" sox "$work/in.wav" "$work/out_sox.wav" fir "$work/taps.txt"
else
  echo "  sox: not installed"
fi
if command -v ffmpeg >/dev/null; then
  timed "ffmpeg firequalizer (1025 taps)" ffmpeg -nostdin -loglevel error -y -i "$work/in.wav" \
    -af "firequalizer=delay=$delay:gain_entry='entry(0,0);entry(1000,6);entry(8000,-6)'" \
    -c:a pcm_s16le "$work/out_ffmpeg.wav"
else
  echo "  ffmpeg: not installed"
fi
echo "  peer time / tessaro time:"
ratio "tessaro-cli posteq (EQ + compressor + limiter)" "sox fir (1025 taps)"
ratio "tessaro-cli posteq (EQ + compressor + limiter)" "ffmpeg firequalizer (1025 taps)"
