#!/usr/bin/env bash
# The trackplay command as a user meets it, driven as a child process: where the output goes, the
# one-line errors and their exit statuses, several FILEs, stop signals and what a terminal shows.
# Usage: trackplay_cli.sh TRACKPLAY SONG.mod   (SONG.mod: the game's song as a file)
set -u
trackplay=$1
song=$2
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
# Real-time play only where a check asks for it, on SDL's dummy driver; elsewhere it finds no device.
export SDL_AUDIODRIVER=nosuchdriver

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what=$1
  shift
  "$@" || fail "$what"
}
# run WANT_STATUS COMMAND...: runs it with stderr in $work/err and stdout in $work/out.
run() {
  local want=$1
  shift
  "$@" > out 2> err
  status=$?
  [ "$status" -eq "$want" ] || fail "$* exits $status, not $want ($(head -c 300 err))"
}
# says TEXT: stderr is exactly one line and holds TEXT.
says() {
  [ "$(wc -l < err)" -eq 1 ] && grep -qF -- "$1" err || fail "stderr is not one line saying '$1': $(head -c 300 err)"
}
# stop_within PID SIGNAL: sends the signal, gives the process 2 s to end (then kills it) and sets
# status and stopped_ms.
stop_within() {
  kill -s "$2" "$1"
  local started
  started=$(date +%s%N)
  for _ in $(seq 20); do kill -0 "$1" 2> /dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2> /dev/null
  wait "$1"
  status=$?
  stopped_ms=$((($(date +%s%N) - started) / 1000000))
}
no_file() { [ ! -e "$1" ] && [ ! -e "$1.part" ] || fail "$1 or $1.part was left behind"; }

frames=3386880  # the game's song: 76.8 s
wav_size=$((44 + frames * 4))

# --- Help and version.
run 0 "$trackplay" --help
check "--help shows usage" grep -q '^Usage: trackplay' out

# SDL is loaded for real-time play only: a render or --info never maps its libraries.
run 0 "$trackplay" --info "$song"
check "--info runs without SDL" bash -c "! LD_DEBUG=files '$trackplay' --info '$song' 2>&1 | grep -q 'libSDL2'"
run 0 "$trackplay" -V
check "-V shows the version" grep -q '^trackplay [0-9]' out

# --- Output targets.
run 0 "$trackplay" -o song.wav
check "a regular file holds the whole song" test "$(stat -c %s song.wav)" -eq "$wav_size"
no_file song.wav.part
cp "$song" song.mod
before=$(cksum < song.mod)
run 1 "$trackplay" -o song.mod song.mod
says "song.mod: this is the input file"
check "the input is untouched" test "$(cksum < song.mod)" = "$before"
ln -s song.mod link.mod
run 1 "$trackplay" -o link.mod song.mod
says "this is the input file"
mkdir renders
ln -s renders/linked.wav link.wav
run 0 "$trackplay" -o link.wav
check "a link to a file stays a link, and the file it names gets the WAV" \
  bash -c "[ -L link.wav ] && cmp -s renders/linked.wav song.wav && [ ! -e renders/linked.wav.part ]"
run 0 "$trackplay" -o link.wav --seconds 1.5
check "... also when that file is there already" \
  bash -c "[ -L link.wav ] && [ \$(stat -c %s renders/linked.wav) -eq $((44 + 66150 * 4)) ]"
"$trackplay" -o /dev/stdout > stdout.wav
check "/dev/stdout redirected to a file holds the WAV" cmp -s stdout.wav song.wav
mkdir folder
run 1 "$trackplay" -o folder song.mod
says "folder: Is a directory"
run 1 "$trackplay" -o /dev/full song.mod
says "/dev/full: No space left on device"
run 0 "$trackplay" -o /dev/null song.mod
check "/dev/null is still a device" test -c /dev/null
run 0 "$trackplay" -o - song.mod
check "- writes the WAV to standard output" cmp -s out song.wav
"$trackplay" -o - song.mod | cat > piped.wav
check "a pipe gets the same WAV, header included" cmp -s piped.wav song.wav
mkfifo fifo
cat fifo > fromfifo.wav &
reader=$!
run 0 "$trackplay" -o fifo song.mod
kill "$reader" 2> /dev/null  # still waiting when nothing was written into the pipe
wait "$reader"
check "a named pipe is written directly" cmp -s fromfifo.wav song.wav
(ulimit -f 200 && "$trackplay" -o big.wav song.mod 2> err)
check "a write past the file-size limit fails with exit 1" test $? -eq 1
says "big.wav: File too large"
no_file big.wav
if [ "$(id -u)" -ne 0 ]; then
  mkdir locked && chmod 555 locked
  run 1 "$trackplay" -o locked/x.wav song.mod
  says "locked/x.wav: Permission denied"
fi

# --- Files that cannot be read: one line with the reason, exit 1, no output file.
: > empty.mod
head -c 3000 /dev/zero | tr '\0' 'x' > junk.mod
for input in missing.mod:"No such file or directory" folder:"Is a directory" empty.mod:"empty file" \
  junk.mod:"unrecognised module format"; do
  run 1 "$trackplay" -o out.wav "${input%%:*}"
  says "${input%%:*}: ${input#*:}"
  no_file out.wav
done

# --- The command line.
run 0 "$trackplay" --seconds=1.5 -oshort.wav
check "--seconds=1.5 -oFILE renders 1.5 s" test "$(stat -c %s short.wav)" -eq $((44 + 66150 * 4))

# --- Rates, float samples, a start, repeats.
# le32 FILE OFFSET: the little-endian 32-bit number at OFFSET.
le32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
run 0 "$trackplay" --rate 48000 -o r48.wav
check "--rate 48000 lasts as long (76.8 s at 48 kHz)" test "$(stat -c %s r48.wav)" -eq $((44 + 3686400 * 4))
check "--rate 48000 says so in the header" test "$(le32 r48.wav 24)" -eq 48000
run 0 "$trackplay" --float --seconds 2 -o float.wav
check "--float writes 8 bytes a frame after a 58-byte header" test "$(stat -c %s float.wav)" -eq $((58 + 88200 * 8))
check "--float is WAVE_FORMAT_IEEE_FLOAT" test "$(od -An -t u2 -j 20 -N 2 float.wav | tr -d ' ')" -eq 3
run 0 "$trackplay" --start 70 -o tail.wav
check "--start 70 renders the last 6.8 s" test "$(stat -c %s tail.wav)" -eq $((44 + 299880 * 4))
check "--start 70 renders the song's own frames from there" \
  bash -c "cmp -s <(tail -c +45 tail.wav) <(tail -c +$((45 + 3087000 * 4)) song.wav)"
run 1 "$trackplay" --start 100 -o late.wav
says "--start: the song ends at 76.8 s, before 100 s"
no_file late.wav
run 0 "$trackplay" --repeat 1 -o twice.wav
check "--repeat 1 plays the song twice" test "$(stat -c %s twice.wav)" -eq $((44 + 2 * frames * 4))
run 1 "$trackplay" --info --json song.mod junk.mod
check "--info --json: one JSON object a FILE, a failure as one too" python3 -c "
import json, sys
lines = open('out').read().splitlines()
song, junk = (json.loads(line) for line in lines)
assert len(lines) == 2 and song['duration_seconds'] == 76.8 and song['voices'] == 4, lines
assert junk == {'file': 'junk.mod', 'error': 'unrecognised module format'}, junk"
for bad in "--json song.mod" "--rate 7999 song.mod" "--start -1 song.mod" "--repeat -2 song.mod" \
  "--repeat -1 -o x.wav song.mod"; do
  # shellcheck disable=SC2086
  run 2 "$trackplay" $bad
done
run 0 "$trackplay" --loop --seconds 1.5 -o looped.wav
check "--loop with --seconds stops at the cap" cmp -s looped.wav short.wav
run 0 "$trackplay" -io both.wav song.mod
check "-io describes and renders" bash -c "grep -q '^format: NoiseTracker' out && cmp -s both.wav song.wav"
cp song.mod ./-dash.mod
run 0 "$trackplay" -i -- -dash.mod
check "-- ends the options" grep -q '^format: NoiseTracker' out
for bad in "--seconds nan" "--seconds inf" "--volume 5" "--stereo 2" "--buffer 12" "--bogus" "-o a.wav x.mod y.mod"; do
  # shellcheck disable=SC2086
  run 2 "$trackplay" $bad
  [ "$(wc -l < err)" -eq 2 ] && grep -q "^Try 'trackplay --help'" err || fail "$bad: not a usage line and a hint"
done
run 0 "$trackplay" --mute 7 -o m.wav --seconds 0.1
says "--mute 7: the song has 4 voices (0 ... 3); ignored"

# --- Several FILEs.
run 0 "$trackplay" -i song.mod
check "--info names format, title, voices, samples, positions and duration" test "$(cat out)" = \
  "$(printf 'format: NoiseTracker 1.0\ntitle: camerino\nvoices: 4\nsamples: 8\npositions: 10\nduration: 1:16.800')"
run 1 "$trackplay" --info song.mod missing.mod link.mod
says "missing.mod: No such file or directory"
check "--info describes each readable FILE" test "$(grep -c '^duration: 1:16.800' out)" -eq 2
check "each description is named" test "$(grep -c '^file: ' out)" -eq 2

# --- Real time: no device, stop signals, the terminal.
run 1 timeout 10 "$trackplay" song.mod
says "no audio"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/folder/none/audio.raw" run 1 timeout 10 "$trackplay" song.mod
says "no audio device"
export SDL_AUDIODRIVER=dummy
for signal in INT:130 TERM:143; do
  "$trackplay" song.mod > /dev/null 2>&1 &
  sleep 1
  stop_within $! "${signal%:*}"
  check "SIG${signal%:*} ends play with ${signal#*:} (got $status)" test "$status" -eq "${signal#*:}"
  check "SIG${signal%:*} stops at once (${stopped_ms} ms)" test "$stopped_ms" -lt 500
done
"$trackplay" --loop --seconds 21600 -o endless.wav song.mod 2> /dev/null &
sleep 0.5
stop_within $! TERM
check "SIGTERM ends a render with 143 (got $status)" test "$status" -eq 143
no_file endless.wav
run 0 "$trackplay" --seconds 0.3 song.mod song.mod
check "several FILEs play in turn" test "$(cat err)" = ""

if command -v script > /dev/null; then
  # In a terminal (script gives the command one): the status line, the progress, and the terminal
  # given back as it was after a signal.
  script -qec "'$trackplay' --seconds 0.5" /dev/null > tty.txt
  check "the status line shows the total, position and row" grep -q ' / 0:00.500 | position 0/10 row ' tty.txt
  (sleep 1 && printf n && sleep 3) | script -qec "'$trackplay' --seconds 2 song.mod song.mod" /dev/null |
    tr '\r' '\n' > tty.txt
  check "n skips to the next FILE" grep -q '^\[2/2\] ' tty.txt
  (sleep 1 && printf '\033[C' && sleep 2) | script -qec "'$trackplay' --seconds 12 song.mod" /dev/null |
    tr '\r' '\n' > tty.txt
  check "the right arrow seeks ten seconds on" grep -q '| 0:1[01]\.[0-9]* / ' tty.txt
  check "n ends the first FILE at once" bash -c "! grep -q '^\[1/2\][^|]*|[^|]*| 0:01\.[5-9]' tty.txt"
  (sleep 1 && printf q && sleep 1) | script -qec "'$trackplay' --seconds 2 song.mod song.mod; echo status \$?" \
    /dev/null | tr '\r' '\n' > tty.txt
  check "q quits the whole list" bash -c "grep -q 'status 0' tty.txt && ! grep -q '^\[2/2\] ' tty.txt"
  script -qec "'$trackplay' -o tty.wav" /dev/null > tty.txt
  check "rendering shows elapsed / total (percent)" grep -q 'rendering [0-9:.]* / 1:16.800 ([0-9]*%)' tty.txt
  check "rendering ends with file, duration and size" grep -q "tty.wav: 1:16.800, $wav_size bytes" tty.txt
  script -qec "'$trackplay' -o -" /dev/null > tty.txt
  check "a terminal is no place for a WAV" grep -q 'a terminal is no place for a WAV' tty.txt
  script -qec "stty -a > before.txt; '$trackplay' song.mod < /dev/tty & p=\$!; sleep 1; kill -INT \$p;
    for i in \$(seq 20); do kill -0 \$p 2> /dev/null && sleep 0.1; done; kill -KILL \$p 2> /dev/null;
    wait \$p; echo status \$?; stty -a > after.txt" /dev/null > tty.txt
  check "SIGINT in a terminal exits 130" grep -q 'status 130' tty.txt
  check "the terminal is restored" cmp -s before.txt after.txt
fi

[ "$failures" -eq 0 ] && echo "all trackplay command checks passed"
exit "$failures"
