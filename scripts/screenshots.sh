#!/usr/bin/env bash
# Writes PNG pictures of the program's windows into BUILD/screenshots/ for people to look at.
# Runs under a virtual X server, so it works without a display.
# Usage: screenshots.sh [BUILD]
set -euo pipefail
build="${1:-build}"
out="$build/screenshots"
mkdir -p "$out"
shots=("$build/src/display/ui/tessaro-display-shots" "$build/src/eq/ui/tessaro-eq-shots" "$build/src/app/ui/tessaro-playlist-shots"
       "$build/src/desktop/ui/tessaro-desktop-shots" "$build/src/convert/ui/tessaro-convert-shots" "$build/src/files/ui/tessaro-files-shots"
       "$build/src/effects/ui/tessaro-effects-shots")
for shot in "${shots[@]}"; do
  if [[ ! -x "$shot" ]]; then
    echo "missing $shot (build it first)" >&2
    exit 1
  fi
  xvfb-run -a -s "-screen 0 1280x1024x24" "$shot" "$out"
  # The same at twice the pixel density, to check that pictures and text stay crisp.
  QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x2048x24" "$shot" "$out/2x"
done
# The main window with the file audio backend: played output goes to a file, recording reads
# the tone the shot program writes.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app="$build/src/app/ui/tessaro-app-shots"
if [[ ! -x "$app" ]]; then
  echo "missing $app (build it first)" >&2
  exit 1
fi
export TESSARO_AUDIO="file:out=$work/out.wav,in=$work/tone.wav,speed=1"
xvfb-run -a -s "-screen 0 1280x1024x24" "$app" "$out" "$work/tone.wav"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x2048x24" "$app" "$out/2x" "$work/tone.wav"
echo "pictures are in $out/"
