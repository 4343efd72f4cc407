#!/usr/bin/env bash
# The README's C and C++ examples, built as a user builds them: against the library installed to a
# prefix of its own, with the flags pkg-config gives; the C one compiled as C99. Each renders the song
# at 48 kHz, and what it writes must be what the trackplay command writes for the same request.
# Usage: installed_examples.sh BUILD_DIR README TRACKPLAY SONG [FLAGS]
# FLAGS: the build's own compiler flags that programs linked with it need too (its sanitizers).
set -u
build=$1
readme=$2
trackplay=$3
song=$4
build_flags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" || { cat "$work/install.log"; exit 1; }
pc=$(find "$work/prefix" -name trackplay.pc | head -n 1)
[ -n "$pc" ] || { echo "FAILED: no trackplay.pc installed"; exit 1; }
export PKG_CONFIG_PATH=${pc%/*}
flags=$(pkg-config --cflags --libs trackplay) || { echo "FAILED: pkg-config knows no trackplay"; exit 1; }
libdir=$(pkg-config --variable=libdir trackplay)

# The first block of each language after the heading of the library's section.
example() {
  awk -v lang="$1" '/^## Using the library/ { on = 1 } on && $0 == "```" lang { inside = 1; next }
    inside && $0 == "```" { exit } inside { print }' "$readme"
}
example c > "$work/render.c"
example cpp > "$work/render.cpp"
[ -s "$work/render.c" ] && [ -s "$work/render.cpp" ] || { echo "FAILED: the README lacks an example"; exit 1; }

cd "$work" || exit 1
# shellcheck disable=SC2086
cc -std=c99 -pedantic -Wall -Wextra -Werror $build_flags -x c render.c $flags -Wl,-rpath,"$libdir" -o render_c ||
  fail "the C example does not build as C99"
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Werror $build_flags render.cpp $flags -Wl,-rpath,"$libdir" -o render_cpp ||
  fail "the C++ example does not build as C++17"

# C: ten seconds as floats from 0:12.5 on, against the command's float WAV of the same (its data
# follows a 58-byte header).
if [ -x render_c ]; then
  ./render_c "$song" 12.5 10 > c.raw 2> c.err || fail "the C example fails: $(cat c.err)"
  [ "$(stat -c %s c.raw)" -eq $((10 * 48000 * 8)) ] || fail "the C example wrote $(stat -c %s c.raw) bytes"
  "$trackplay" --rate 48000 --float --start 12.5 --seconds 10 -o c.wav "$song" 2> /dev/null
  tail -c +59 c.wav | cmp -s - c.raw || fail "the C example's floats differ from the command's"
  ./render_c "$song" 9999 1 > /dev/null 2> past.err && fail "a seek past the end is not refused"
  grep -q "the song ends at" past.err || fail "a seek past the end does not say why: $(cat past.err)"
fi
# C++: the whole song as a 16-bit WAV file, against the command's.
if [ -x render_cpp ]; then
  ./render_cpp "$song" cpp.wav > cpp.out || fail "the C++ example fails"
  "$trackplay" --rate 48000 -o cli.wav "$song" 2> /dev/null
  cmp -s cpp.wav cli.wav || fail "the C++ example's WAV differs from the command's"
  grep -q ' voices, 76.8 s$' cpp.out || fail "the C++ example does not describe the song: $(head -n 1 cpp.out)"
fi

[ "$failures" -eq 0 ] && echo "the README's examples build against the installed library and render"
exit "$failures"
