#!/usr/bin/env bash
# Installs the Debian packages that Tessaro's build and tests need.
# Idempotent: when everything is present it only runs dpkg-query.
# Usage: install-deps.sh [--bench]   (--bench adds the peer tools the benchmarks compare with)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev
  portaudio19-dev libasound2-dev
  libmp3lame-dev libfaad-dev
  pulseaudio pulseaudio-utils libasound2-plugins
  lame python3-mutagen
  libsndfile1-dev flac vorbis-tools opus-tools
  ccache libfftw3-dev
  qt6-base-dev qt6-svg-dev fonts-liberation2
  dbus-daemon playerctl libglib2.0-bin
  xvfb xauth desktop-file-utils shared-mime-info
  librsvg2-bin appstream
)
if [[ "${1:-}" == "--bench" ]]; then
  packages=(lame faad sox ffmpeg rubberband-cli time espeak-ng)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
