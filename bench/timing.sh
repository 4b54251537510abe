# Sourced by the comparison scripts. `timed LABEL command...` runs the command three times
# and prints one table row: median wall seconds, median processor seconds, x real time (by
# wall time); it keeps both figures as WALL[LABEL] and CPU[LABEL]. `ratio OURS PEER` prints
# how many times longer PEER took than OURS, by wall and by processor time (above 1: ours is
# faster). Needs `seconds` (the length of the audio) set by the caller.
declare -A WALL CPU
timing_py="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/timing.py"

timed() {
  local label=$1; shift
  local result
  result=$(python3 "$timing_py" 3 "$@")
  if [ "$result" = failed ]; then
    printf '  %-44s failed\n' "$label"
    return
  fi
  set -- $result
  WALL[$label]=$1
  CPU[$label]=$2
  awk -v l="$label" -v w="$1" -v c="$2" -v s="$seconds" \
    'BEGIN { printf "  %-44s wall %7.3f s  cpu %7.3f s  %7.1f x real time\n", l, w, c, s / w }'
}

ratio() {
  local a=$1 b=$2
  [ -n "${WALL[$a]:-}" ] && [ -n "${WALL[$b]:-}" ] || return 0
  awk -v b="$b" -v wa="${WALL[$a]}" -v wb="${WALL[$b]}" -v ca="${CPU[$a]}" -v cb="${CPU[$b]}" \
    'BEGIN { printf "  %-44s wall %5.2f     cpu %5.2f      (tessaro %s)\n", b, wb / wa, cb / ca, (wb > wa ? "faster" : "slower") }'
}
