#!/usr/bin/env bash
# Times `trackplay -o` against Debian's xmp rendering the same files to WAV: whole processes, CPU time
# (user + system) and peak memory from /usr/bin/time. Each round times a batch of N renders of each
# player in turn (a batch, as /usr/bin/time counts in hundredths of a second); the figures are the
# medians over the rounds, per render.
# Prints per file and in total our CPU time as a fraction of xmp's (below 1: we are faster).
# xmp interpolates as -i says; by default linearly for .xm files (our interpolating path) and not at
# all for everything else (the Amiga mixer holds each point). Files trackplay cannot play are skipped.
# Usage: bench/compare-players.sh [-n RENDERS] [-r ROUNDS] [-i nearest|linear] [-- TRACKPLAY_ARGS... --] FILE...
set -euo pipefail
renders=5 rounds=3 interp="" extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    -n) renders=$2; shift 2 ;;
    -r) rounds=$2; shift 2 ;;
    -i) interp=$2; shift 2 ;;
    --) shift; while [ $# -gt 0 ] && [ "$1" != "--" ]; do extra+=("$1"); shift; done; shift || true ;;
    *) break ;;
  esac
done
trackplay=${TRACKPLAY:-build/release/apps/trackplay/trackplay}
command -v xmp >/dev/null || { echo "needs xmp (apt-get install xmp)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One batch: prints "CPU_SECONDS_PER_RENDER PEAK_KB", or nothing when a render fails.
measure() {
  /usr/bin/time -o "$work/time" -f "%U %S %M" \
    bash -c 'for _ in $(seq "$0"); do "$@" >/dev/null 2>&1 || exit 1; done' "$renders" "$@" || return 0
  awk -v n="$renders" '{ printf "%.4f %d\n", ($1 + $2) / n, $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }

total_ours=0 total_xmp=0
printf '%-42s %7s %9s %9s %6s %9s %9s\n' file interp "ours s" "xmp s" ratio "ours KB" "xmp KB"
for f in "$@"; do
  mode=$interp
  [ -n "$mode" ] || case "$f" in *.xm | *.XM) mode=linear ;; *) mode=nearest ;; esac
  cp "$f" "$work/in"
  : >"$work/ours" && : >"$work/xmp"
  for _ in $(seq "$rounds"); do
    measure "$trackplay" "${extra[@]}" -o "$work/ours.wav" "$work/in" >>"$work/ours"
    measure xmp -q -i "$mode" -o "$work/xmp.wav" "$work/in" >>"$work/xmp"
  done
  if [ ! -s "$work/ours" ] || [ ! -s "$work/xmp" ]; then
    printf '%-42s skipped: a player cannot render it\n' "$(basename "$f")"
    continue
  fi
  ours=$(cut -d' ' -f1 "$work/ours" | median) theirs=$(cut -d' ' -f1 "$work/xmp" | median)
  ours_kb=$(cut -d' ' -f2 "$work/ours" | median) xmp_kb=$(cut -d' ' -f2 "$work/xmp" | median)
  total_ours=$(awk -v a="$total_ours" -v b="$ours" 'BEGIN { print a + b }')
  total_xmp=$(awk -v a="$total_xmp" -v b="$theirs" 'BEGIN { print a + b }')
  printf '%-42s %7s %9.4f %9.4f %6s %9d %9d\n' "$(basename "$f")" "$mode" "$ours" "$theirs" \
    "$(ratio "$ours" "$theirs")" "$ours_kb" "$xmp_kb"
done
printf '%-42s %7s %9.4f %9.4f %6s\n' total "" "$total_ours" "$total_xmp" "$(ratio "$total_ours" "$total_xmp")"
