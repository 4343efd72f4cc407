#!/usr/bin/env bash
# The game's command line as a user meets it: no display, a headless script that ends by itself, and
# script lines that cannot be carried out. Usage: camerino_cli.sh CAMERINO
set -u
camerino=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
export SDL_AUDIODRIVER=dummy
# In the sanitizer build: the graphics drivers that SDL loads for the offscreen window leak and are
# unloaded before the report, so it cannot name them; this test is about exit statuses, not leaks.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
unset SDL_VIDEODRIVER

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# game WANT_STATUS SCRIPT_TEXT: runs the game headless on the script (at most 20 s).
game() {
  printf '%b' "$2" > script.txt
  timeout 20 "$camerino" --headless --script script.txt > out 2> err
  status=$?
  [ "$status" -eq "$1" ] || fail "script '$2' exits $status, not $1 ($(head -c 300 err))"
}
says() { grep -qF -- "$1" err || fail "stderr does not say '$1': $(head -c 300 err)"; }

# Without a display the game says so at once instead of running unseen.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$camerino" > out 2> err
status=$?
[ "$status" -eq 1 ] || fail "no display exits $status, not 1"
says "no display"
says "--headless"
[ "$(wc -l < err)" -eq 1 ] || fail "no display is not one line: $(cat err)"

# A script without quit ends one second (30 frames) after its last line.
started=$(date +%s%N)
game 0 'at 3 shot first.png\nat 15 shot last.png'
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ -s first.png ] && [ -s last.png ] || fail "the shots were not taken"
[ "$elapsed_ms" -ge 1400 ] && [ "$elapsed_ms" -lt 6000 ] ||
  fail "a script ending at frame 15 ran ${elapsed_ms} ms, not about 1.5 s"

# Lines that cannot be carried out end the run with exit 1 and name the line.
game 1 'at 2 shot ok.png\nat 3 shot missing/dir/x.png\nat 90 quit'
says "script line 2: cannot save missing/dir/x.png"
game 1 'at 2 tap nosuchcontrol'
says "script line 1: no clip named nosuchcontrol"
game 1 'at 2 key NoSuchKey'
says "script line 1: unknown key NoSuchKey"
game 1 'at two tap playgame'
says "script line 1"

[ "$failures" -eq 0 ] && echo "all camerino command checks passed"
exit "$failures"
