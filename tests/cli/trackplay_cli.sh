#!/usr/bin/env bash
# The trackplay command as a user meets it: help, the built-in song rendered and described, and the
# one-line errors that leave no file behind.
set -u
trackplay=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

check "--help exits 0 and shows usage" bash -c "'$trackplay' --help | grep -q '^Usage: trackplay'"
check "--version" bash -c "'$trackplay' --version | grep -q '^trackplay [0-9]'"
check "unknown option is a usage error" bash -c "! '$trackplay' --bogus 2>/dev/null"

# The game's song, rendered in full: 44 header bytes and 4 bytes per frame of its 76.8 s.
check "renders the built-in song" "$trackplay" -o "$work/song.wav"
size=$(stat -c %s "$work/song.wav" 2>/dev/null || echo 0)
check "the WAV is exactly as long as the song ($size bytes)" test "$size" -eq $((44 + 3386880 * 4))
check "--seconds caps the render" "$trackplay" --loop --seconds 1.5 -o "$work/short.wav"
check "capped WAV holds 1.5 s" test "$(stat -c %s "$work/short.wav")" -eq $((44 + 66150 * 4))
info=$("$trackplay" --info)
check "--info names format, title, channels and duration" \
  test "$info" = "$(printf 'format: NoiseTracker 1.0\ntitle: camerino\nchannels: 4\nduration: 1:16.800')"

# Errors: one line on stderr naming the file, exit status 1, no output file.
head -c 3000 /dev/zero | tr '\0' 'x' > "$work/junk.mod"
for input in "$work/missing.mod" "$work/junk.mod"; do
  "$trackplay" -o "$work/out.wav" "$input" 2> "$work/err"
  status=$?
  check "exit 1 for $input" test "$status" -eq 1
  check "one line naming $input" bash -c "[ \$(wc -l < '$work/err') -eq 1 ] && grep -q '$input' '$work/err'"
  check "no file left for $input" bash -c "! ls '$work'/out.wav* 2>/dev/null"
done
check "unrecognised files say so" grep -q "unrecognised module format" "$work/err"

[ "$failures" -eq 0 ] && echo "all trackplay command checks passed"
exit "$failures"
