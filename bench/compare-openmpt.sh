#!/usr/bin/env bash
# Times `trackplay -o` against Debian's openmpt123 rendering the same files to WAV (whole processes,
# side by side, best of N runs each) and prints the ratio per file and in total.
# Usage: bench/compare-openmpt.sh [-n RUNS] [-f OPENMPT_FILTER] [-- TRACKPLAY_ARGS...] FILE...
set -euo pipefail
runs=3 filter=1 extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -f) filter=$2; shift 2 ;;
    --) shift; while [ $# -gt 0 ] && [ "$1" != "--" ]; do extra+=("$1"); shift; done; shift || true ;;
    *) break ;;
  esac
done
trackplay=${TRACKPLAY:-build/release/apps/trackplay/trackplay}
command -v openmpt123 >/dev/null || { echo "needs openmpt123 (apt-get install openmpt123)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # best wall time in seconds of N runs of a command
  local best=999999 t
  for _ in $(seq "$runs"); do
    t=$(TIMEFORMAT=%R; { time "$@" >/dev/null 2>&1; } 2>&1)
    best=$(echo "$t $best" | awk '{print ($1 < $2) ? $1 : $2}')
  done
  echo "$best"
}

total_ours=0 total_theirs=0
printf '%-45s %9s %9s %7s\n' file trackplay openmpt ratio
for f in "$@"; do
  cp "$f" "$work/in"
  ours=$(best "$trackplay" "${extra[@]}" -o "$work/ours.wav" "$work/in")
  theirs=$(best openmpt123 --render --samplerate 44100 --filter "$filter" --force -q "$work/in")
  total_ours=$(echo "$total_ours $ours" | awk '{print $1 + $2}')
  total_theirs=$(echo "$total_theirs $theirs" | awk '{print $1 + $2}')
  printf '%-45s %9.3f %9.3f %7.2f\n' "$(basename "$f")" "$ours" "$theirs" \
    "$(echo "$theirs $ours" | awk '{print ($2 > 0) ? $1 / $2 : 0}')"
done
printf '%-45s %9.3f %9.3f %7.2f\n' total "$total_ours" "$total_theirs" \
  "$(echo "$total_theirs $total_ours" | awk '{print ($2 > 0) ? $1 / $2 : 0}')"
