#!/usr/bin/env bash
# Times real second starts of tessaro handing "/stop" to a running first instance (the whole
# process start, lock check, socket hand-over and the first instance's reply), and reports
# the median over 21 starts. There is no peer program to compare with; the budget is the
# 1 s search plus the 2 s wait a later start may take.
set -euo pipefail
build=${TESSARO_BENCH_BUILD:-build-bench}
bin="$build/src/app/tessaro"
work=$(mktemp -d)
trap 'kill "$first" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_MUSIC_DIR="$work/music" TESSARO_AUDIO=null
"$bin" --headless >"$work/first.log" 2>&1 &
first=$!
for _ in $(seq 100); do grep -q "running without windows" "$work/first.log" && break; sleep 0.1; done
times=()
for _ in $(seq 21); do
  t0=$(date +%s%N); "$bin" /stop; t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 11p)
echo "second start hand-over: median ${median} us over 21 starts"
"$bin" /terminate
