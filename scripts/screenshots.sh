#!/usr/bin/env bash
# Writes PNG pictures of the program's windows into BUILD/screenshots/ for people to look at.
# Runs under a virtual X server, so it works without a display.
# Usage: screenshots.sh [BUILD]
set -euo pipefail
build="${1:-build}"
out="$build/screenshots"
mkdir -p "$out"
shots=("$build/src/display/ui/tessaro-display-shots" "$build/src/app/ui/tessaro-playlist-shots")
for shot in "${shots[@]}"; do
  if [[ ! -x "$shot" ]]; then
    echo "missing $shot (build it first)" >&2
    exit 1
  fi
  xvfb-run -a -s "-screen 0 1280x1024x24" "$shot" "$out"
  # The same at twice the pixel density, to check that pictures and text stay crisp.
  QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x2048x24" "$shot" "$out/2x"
done
echo "pictures are in $out/"
