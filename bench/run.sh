#!/usr/bin/env bash
# Runs every benchmark: the Google Benchmark executables, then each comparison script
# (bench/compare_*.sh and bench/*_compare.sh), each given the build folder. Work files go to a temporary folder.
set -uo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
export TESSARO_BENCH_BUILD=$(cd "$build" && pwd)
export TESSARO_CLI="$TESSARO_BENCH_BUILD/src/cli/tessaro-cli"
for exe in "$TESSARO_BENCH_BUILD"/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=1
done
for script in "$here"/compare_*.sh "$here"/*_compare.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  bash "$script"
done
