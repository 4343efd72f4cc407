#!/usr/bin/env bash
# The installed game as a user meets it: `cmake --install` into a prefix, the prefix moved elsewhere,
# and the moved game still finds its art (beside itself, not in the source tree) and shows the same
# title screen as the game in the build tree. Usage: camerino_install.sh CMAKE BUILD_DIR BUILT_CAMERINO
set -u
cmake=$1 build=$2 built=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

"$cmake" --install "$build" --prefix "$work/first" > "$work/install.log" 2>&1 ||
  { echo "FAILED: cmake --install: $(tail -n 5 "$work/install.log")"; exit 1; }
mv "$work/first" "$work/moved"
prefix=$work/moved
camerino=$prefix/bin/camerino

# What an installed game brings: its art and song, a desktop entry, icons in the theme's sizes (each
# PNG as large as its folder says), the manual pages.
for file in share/camerino/art/library.json share/camerino/musica.mod share/applications/camerino.desktop \
  share/icons/hicolor/scalable/apps/camerino.svg share/man/man6/camerino.6.gz share/man/man1/trackplay.1.gz; do
  [ -s "$prefix/$file" ] || fail "the install has no $file"
done
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/camerino.png
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" 2>/dev/null |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "${width:-0}" = "$size" ] && [ "${height:-0}" = "$size" ] ||
    fail "the ${size}x${size} icon is ${width:-?}x${height:-?}"
done
grep -qx "Exec=camerino" "$prefix/share/applications/camerino.desktop" || fail "the desktop entry does not start camerino"
grep -qx "Icon=camerino" "$prefix/share/applications/camerino.desktop" || fail "the desktop entry has not the icon"

# The moved game takes its art from beside itself.
"$camerino" --help > "$work/help" 2>&1 || fail "moved camerino --help exits $?"
grep -qF -- "--art DIR       the folder of library.json (default $prefix/share/camerino/art)" "$work/help" ||
  fail "moved camerino does not use the art beside it: $(grep -- --art "$work/help")"

# The same title screen from the moved install and from the build tree (same seed: the same sparkles),
# both games running at once.
printf 'at 215 shot title.png\nat 216 quit\n' > "$work/title.txt"
shoot() {  # shoot WHO PROGRAM: the title screenshot in $work/WHO-shot, the exit status in $work/WHO.status
  mkdir -p "$work/$1-shot"
  (cd "$work/$1-shot" && timeout 30 "$2" --headless --seed 7 --script "$work/title.txt") > "$work/$1.log" 2>&1
  echo $? > "$work/$1.status"
}
shoot moved "$camerino" &
shoot built "$built" &
wait
for who in moved built; do
  [ "$(cat "$work/$who.status")" = 0 ] ||
    fail "$who camerino exits $(cat "$work/$who.status"): $(head -c 300 "$work/$who.log")"
done
if [ -s "$work/moved-shot/title.png" ] && [ -s "$work/built-shot/title.png" ]; then
  cmp -s "$work/moved-shot/title.png" "$work/built-shot/title.png" ||
    fail "the moved game's title screen differs from the build tree's"
else
  fail "a title screenshot is missing"
fi

# The installed command plays the installed song.
"$prefix/bin/trackplay" --info "$prefix/share/camerino/musica.mod" > "$work/info" 2>&1 ||
  fail "installed trackplay --info exits $?: $(head -c 300 "$work/info")"

# The pkg-config file finds the moved headers and library.
if command -v pkg-config > /dev/null; then
  include=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags-only-I trackplay | sed 's/^-I//; s/ *$//')
  [ -f "$include/trackplay/FileLoader.h" ] || fail "pkg-config's include folder '$include' has no trackplay/FileLoader.h"
fi

# Without its art the game says where it looked and how to name another folder.
printf 'at 1 quit\n' > "$work/quit.txt"
mv "$prefix/share/camerino/art" "$work/art-elsewhere"
timeout 30 "$camerino" --headless --script "$work/quit.txt" > /dev/null 2> "$work/missing"
status=$?
[ "$status" -eq 1 ] || fail "without its art the game exits $status, not 1"
grep -qF "looked in $prefix/share/camerino/art" "$work/missing" || fail "the message does not say where it looked: $(cat "$work/missing")"
grep -qF -- "--art DIR" "$work/missing" || fail "the message does not name --art: $(cat "$work/missing")"
[ "$(wc -l < "$work/missing")" -eq 1 ] || fail "the message is not one line: $(cat "$work/missing")"
timeout 30 "$camerino" --headless --art "$work/art-elsewhere" --script "$work/quit.txt" > /dev/null 2>&1 ||
  fail "--art does not lead the game to its moved art"

[ "$failures" -eq 0 ] && echo "the installed game runs from wherever its prefix is moved"
exit "$failures"
