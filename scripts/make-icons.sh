#!/usr/bin/env bash
# Renders the application icon (data/icons/tessaro.svg) into the PNG sizes a desktop's icon
# theme looks for: data/icons/hicolor/NxN/apps/tessaro.png. The PNGs are kept in the
# repository, so only a changed SVG needs this (rsvg-convert, package librsvg2-bin).
# Usage: scripts/make-icons.sh
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
if ! command -v rsvg-convert >/dev/null; then
  echo "rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
  exit 1
fi
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" tessaro.svg -o "hicolor/${size}x${size}/apps/tessaro.png"
done
echo "icons written to data/icons/hicolor/"
