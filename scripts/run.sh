#!/usr/bin/env bash
# What `make run` starts: tessaro with its window, or without windows where no display is
# reachable (a server, an ssh session), so the command works everywhere.
set -euo pipefail
build=${1:-build}
shift || true
bin="$build/src/app/ui/tessaro"
[[ -x "$bin" ]] || bin="$build/src/app/tessaro"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "no display reachable (DISPLAY and WAYLAND_DISPLAY unset): starting tessaro --headless; stop it with Ctrl+C"
  exec "$bin" --headless "$@"
fi
exec "$bin" "$@"
