#!/usr/bin/env bash
# make lint: formatting of every tracked source, a -Werror build of our code and
# clang-tidy's bugprone and performance checks over the engines and the command-line tool.
# Usage: scripts/lint.sh BUILD_DIR JOBS
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-2}
format=${CLANG_FORMAT:-clang-format}
tidy=${RUN_CLANG_TIDY:-run-clang-tidy}

step() { printf '== %s\n' "$1"; }
now() { date +%s; }
t0=$(now)

step "clang-format (dry run) over the tracked sources"
git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror
t1=$(now)

step "build with -Werror"
cmake -S . -B "$build" -G Ninja -DTESSARO_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
t2=$(now)

# The Qt windows (src/*/ui) are left to the compiler's warnings: clang-tidy over them
# parses Qt's headers for every file and would double the time of this step.
step "clang-tidy over the engines and tessaro-cli"
"$tidy" -quiet -j "$jobs" -p "$build" \
  "$(pwd)/src/(core|dsp|files|devices|convert|eq|effects|display|remote|app|desktop|cli)/[^/]*\.cpp$" \
  >"$build/clang-tidy.log" 2>&1 || { grep -E "error:|warning:" -A3 "$build/clang-tidy.log"; exit 1; }
t3=$(now)

printf 'lint passed: format %ds, build %ds, clang-tidy %ds\n' $((t1 - t0)) $((t2 - t1)) $((t3 - t2))
