#!/usr/bin/env bash
# trackplaydec as GStreamer's own programs meet it: gst-launch-1.0 renders, gst-typefind-1.0,
# gst-discoverer-1.0, uridecodebin's autoplugging (what playbin does), against `trackplay` itself.
#   gst_commands.sh song   CMAKE BUILD_DIR PLUGIN_SUBDIR TRACKPLAY SONG.mod
#     the game's song: a 16-bit render equal to `trackplay -o`'s sample for sample, the type found,
#     title and duration, and the plug-in installed by `cmake --install` into a prefix
#   gst_commands.sh renders CMAKE BUILD_DIR PLUGIN_SUBDIR TRACKPLAY CORPUS_DIR COMPARE.py
#     one module of every format of the corpus: the render as `trackplay -o`'s by compare.py
#   gst_commands.sh descriptions CMAKE BUILD_DIR PLUGIN_SUBDIR TRACKPLAY CORPUS_DIR COMPARE.py
#     every file of the corpus: its type, title and duration
#   (both skipped, status 77, without the corpus or compare.py)
set -u
mode=$1 cmake=$2 build=$3 subdir=$4 trackplay=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
export GST_PLUGIN_PATH=$build/integrations/gstreamer
export GST_REGISTRY=$work/registry.bin
python=/usr/bin/python3

gst-inspect-1.0 trackplaydec > "$work/inspect" 2>&1 || { echo "FAILED: gst-inspect-1.0 finds no trackplaydec"; exit 1; }

# The data chunk of a WAV file (wavenc puts the tags in a chunk after it).
wav_data() {
  "$python" - "$1" << 'EOF'
import struct, sys
raw = open(sys.argv[1], "rb").read()
pos = 12
while pos + 8 <= len(raw):
    cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
    if cid == b"data":
        sys.stdout.buffer.write(raw[pos + 8:pos + 8 + size])
        break
    pos += 8 + size + (size & 1)
EOF
}
# launch MODULE OUT.wav [CAPS] [SECONDS]: the element's render through wavenc; a song that never ends
# is cut after SECONDS, rounded up to whole buffers of 2048 frames at 44 100 Hz (identity ends the
# stream in place of its Nth buffer).
launch() {
  local module=$1 out=$2 caps=${3:-audio/x-raw} seconds=${4:-}
  local cut=()
  [ -n "$seconds" ] && cut=(! identity eos-after=$(((seconds * 44100 + 2047) / 2048 + 1)))
  gst-launch-1.0 -q filesrc location="$module" ! trackplaydec ! "$caps" "${cut[@]}" ! audioconvert ! wavenc \
    ! filesink location="$out" > "$work/launch.log" 2>&1 || fail "gst-launch-1.0 on $module: $(tail -n 3 "$work/launch.log")"
}
info() { "$trackplay" --info "$1" | sed -n "s/^$2: //p"; }
# Seconds of a duration as `trackplay --info` (M:SS.mmm, or unknown) or gst-discoverer-1.0
# (H:MM:SS.nnnnnnnnn; 0 when not known) write it; unknown is 0.
seconds() {
  awk -F: '{ if ($0 == "unknown") print 0; else { s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.9f\n", s } }' <<< "$1"
}
# Whether two durations agree to the millisecond that `trackplay --info` shows.
same_duration() {
  awk -v a="$(seconds "$1")" -v b="$(seconds "$2")" 'BEGIN { d = a - b; exit !(d > -0.001 && d < 0.001) }'
}
# Type, title and duration of MODULE as GStreamer finds them, against what `trackplay --info` says.
describes() {
  local module=$1 type title duration
  type=$(gst-typefind-1.0 "$module" 2>&1 | sed 's/.* - //')
  [ "$type" = audio/x-trackplay ] || fail "gst-typefind-1.0 names $module $type"
  gst-discoverer-1.0 -v "$module" > "$work/discovered" 2>&1 || fail "gst-discoverer-1.0 fails on $module"
  title=$(sed -n 's/^ *title: //p' "$work/discovered" | head -n 1)
  [ "$title" = "$(info "$module" title)" ] || fail "gst-discoverer-1.0 gives $module the title '$title'"
  duration=$(sed -n 's/^ *Duration: //p' "$work/discovered")
  same_duration "$duration" "$(info "$module" duration)" ||
    fail "gst-discoverer-1.0 gives $module the duration $duration, trackplay $(info "$module" duration)"
  grep -q "audio codec: $(info "$module" format)\$" "$work/discovered" || fail "gst-discoverer-1.0 names no format of $module"
  grep -q "CRITICAL\|WARNING" "$work/discovered" && fail "gst-discoverer-1.0 warns on $module: $(grep -m 1 'CRITICAL\|WARNING' "$work/discovered")"
}

case "$mode" in
  song)
    song=$6
    launch "$song" "$work/gst.wav" "audio/x-raw,format=S16LE,rate=44100"
    "$trackplay" -o "$work/trackplay.wav" "$song" || fail "trackplay -o $song"
    wav_data "$work/gst.wav" > "$work/gst.pcm"
    wav_data "$work/trackplay.wav" > "$work/trackplay.pcm"
    [ -s "$work/gst.pcm" ] && cmp -s "$work/gst.pcm" "$work/trackplay.pcm" ||
      fail "the 16-bit render differs from trackplay -o's ($(stat -c %s "$work/gst.pcm") and $(stat -c %s "$work/trackplay.pcm") bytes)"
    # uridecodebin finds the type and the decoder by itself, as playbin does.
    gst-launch-1.0 -q uridecodebin uri="file://$song" ! audio/x-raw,format=S16LE,rate=44100 ! audioconvert ! wavenc \
      ! filesink location="$work/auto.wav" > "$work/launch.log" 2>&1 || fail "uridecodebin: $(tail -n 3 "$work/launch.log")"
    wav_data "$work/auto.wav" | cmp -s - "$work/gst.pcm" || fail "uridecodebin's render differs from trackplaydec's"
    describes "$song"

    # Installed, the plug-in lies inside the prefix, where GST_PLUGIN_PATH finds it.
    "$cmake" --install "$build" --prefix "$work/prefix" --component gstreamer > "$work/install.log" 2>&1 ||
      fail "cmake --install: $(tail -n 3 "$work/install.log")"
    [ -f "$work/prefix/$subdir/libgsttrackplay.so" ] || fail "the install has no $subdir/libgsttrackplay.so"
    GST_PLUGIN_PATH=$work/prefix/$subdir GST_REGISTRY=$work/installed.bin gst-inspect-1.0 trackplaydec 2>&1 |
      grep -q "Filename *$work/prefix/$subdir/libgsttrackplay.so" || fail "gst-inspect-1.0 does not find the installed plug-in"
    ;;
  renders | descriptions)
    corpus=$6 compare=$7
    [ -d "$corpus" ] || { echo "skipped: no corpus at $corpus"; exit 77; }
    [ -f "$compare" ] && "$python" -c "import numpy" 2> /dev/null || { echo "skipped: no $compare or numpy"; exit 77; }
    ;;&
  renders)
    for format in mod st15 hmn soundfx xm fc bp deltamusic1 deltamusic2; do
      module=$(find "$corpus/$format" -maxdepth 1 -type f | sort | head -n 1)
      [ -n "$module" ] || { fail "the corpus has no $format"; continue; }
      # A song that never ends is compared over its first minute.
      seconds=
      [ "$(info "$module" duration)" = unknown ] && seconds=60
      launch "$module" "$work/gst.wav" audio/x-raw "$seconds"
      "$trackplay" -o "$work/trackplay.wav" ${seconds:+--seconds $seconds} "$module" || fail "trackplay -o $module"
      figures=$("$python" "$compare" "$work/trackplay.wav" "$work/gst.wav")
      echo "$format $(basename "$module"): $figures"
      # The same song in 32-bit floats and in 16 bits: alike in every figure but for rounding.
      "$python" - "$figures" << 'EOF' || fail "$module sounds unlike trackplay -o's render: $figures"
import sys
f = dict(kv.split("=") for kv in sys.argv[1].split())
ok = abs(float(f["dur_a"]) - float(f["dur_b"])) < 0.05 and float(f["lag_ms"]) == 0
ok = ok and all(float(f[k]) >= 0.999 for k in ("env", "chroma", "bands", "lr") if f[k] != "nan")
sys.exit(0 if ok else 1)
EOF
    done
    ;;
  descriptions)
    # Every file that trackplay plays; the others (formats of other trackers) are not claimed.
    while IFS= read -r module; do
      if "$trackplay" --info "$module" > /dev/null 2>&1; then
        describes "$module"
      elif gst-typefind-1.0 "$module" 2>&1 | grep -q audio/x-trackplay; then
        fail "gst-typefind-1.0 takes $module, which trackplay does not play, for a module"
      fi
    done < <(find "$corpus" -type f ! -name '*.md' ! -name '*.txt' ! -name '*.tsv' | sort)
    ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all checks passed"
