#!/usr/bin/env bash
# Builds the C libraries of the web build (SDL2, SDL2_image, SDL2_ttf, freetype) for WebAssembly, once,
# from Debian's source packages, into build/web-deps/prefix with pkg-config files for them. Nothing
# outside build/web-deps is written: apt reads a source list of our own and keeps its lists here.
#   web/deps.sh ROOT   (ROOT: the project's top folder)
set -euo pipefail
root=$1
deps=$root/build/web-deps
prefix=$deps/prefix
# The prefix is complete when it holds the stamp of the script that built it; an edited script rebuilds.
stamp=$prefix/.complete
recipe=$(sha256sum "$0" | cut -d' ' -f1)
[ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ] && exit 0

jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$deps/apt/parts" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src" "$deps/obj"

fetch_sources() {
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' \
    '' > "$deps/apt/parts/web.sources"
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian-security' 'Suites: bookworm-security' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' \
    >> "$deps/apt/parts/web.sources"
  local apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$deps/apt/parts"
    -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt/cache" -qq)
  # As root apt would hand the download to its own user, who may not enter our folder.
  [ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
  apt-get "${apt[@]}" update
  (cd "$deps/src" && apt-get "${apt[@]}" source --download-only libsdl2 libsdl2-image libsdl2-ttf freetype)
}

# The unpacked folder of one source package, by the glob of its upstream tarball.
unpack() {
  local tarball
  tarball=$(ls "$deps/src"/$1 | head -n 1)
  local dir
  dir=$(tar tf "$tarball" | head -n 1 | cut -d/ -f1)
  [ -d "$deps/src/$dir" ] || tar xf "$tarball" -C "$deps/src"
  echo "$deps/src/$dir"
}

# compile NAME SOURCE_DIR FLAGS -- FILES...: one object per file (in parallel), then lib NAME.a.
compile() {
  local name=$1 dir=$2
  shift 2
  local flags=()
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  local out=$deps/obj/$name
  rm -rf "$out" && mkdir -p "$out"
  printf '%s\n' "$@" | (cd "$dir" && xargs -P "$jobs" -I{} sh -c \
    'emcc -c -O2 "$@" "{}" -o "'"$out"'/$(echo "{}" | tr / _).o"' emcc "${flags[@]}")
  emar rcs "$prefix/lib/lib$name.a" "$out"/*.o
}

build_sdl2() {
  local dir
  dir=$(unpack 'libsdl2_*.orig.tar.*')
  # SDL's stock configuration header picks its Emscripten settings by itself; these are the folders those
  # settings name (threads off, so the generic thread stubs).
  local files
  files=$(cd "$dir/src" && ls *.c atomic/*.c audio/*.c audio/disk/*.c audio/dummy/*.c audio/emscripten/*.c \
    cpuinfo/*.c dynapi/*.c events/*.c file/*.c filesystem/emscripten/*.c haptic/*.c haptic/dummy/*.c \
    hidapi/*.c joystick/*.c joystick/emscripten/*.c joystick/virtual/*.c libm/*.c loadso/dlopen/*.c \
    locale/*.c locale/emscripten/*.c misc/*.c misc/emscripten/*.c power/*.c power/emscripten/*.c \
    render/*.c render/opengles2/*.c render/software/*.c sensor/*.c sensor/dummy/*.c stdlib/*.c \
    thread/*.c thread/generic/*.c timer/*.c timer/unix/*.c video/*.c video/emscripten/*.c video/yuv2rgb/*.c)
  # shellcheck disable=SC2086
  compile SDL2 "$dir/src" -I"$dir/include" -- $files
  mkdir -p "$prefix/include/SDL2"
  cp "$dir"/include/*.h "$prefix/include/SDL2/"
  pc sdl2 "SDL2" "2.26.5" "" "-I\${includedir}/SDL2" "-lSDL2"
}

build_sdl2_image() {
  local dir
  dir=$(unpack 'libsdl2-image_*.orig.tar.*')
  # SVG through the bundled nanosvg, PNG and JPEG through stb, PNG saving through the bundled miniz; the
  # formats that need other libraries compile to their "not built in" stubs.
  local files
  files=$(cd "$dir" && ls IMG*.c | grep -v -e IMG_WIC.c -e IMG_xxx.c)
  # shellcheck disable=SC2086
  compile SDL2_image "$dir" -I"$prefix/include/SDL2" -DLOAD_SVG -DLOAD_PNG -DLOAD_JPG -DLOAD_GIF -DLOAD_BMP \
    -DLOAD_QOI -DLOAD_PCX -DLOAD_PNM -DLOAD_TGA -DLOAD_XPM -DLOAD_XV -DLOAD_XCF -DLOAD_LBM -DUSE_STBIMAGE \
    -DSDL_IMAGE_SAVE_PNG=1 -DSDL_IMAGE_SAVE_JPG=1 -- $files
  cp "$dir/SDL_image.h" "$prefix/include/SDL2/"
  pc SDL2_image "SDL2_image" "2.6.3" "sdl2" "-I\${includedir}/SDL2" "-lSDL2_image"
}

build_freetype() {
  local dir
  dir=$(unpack 'freetype_*.orig.tar.xz')
  # The module list of freetype's default configuration, each module as its one-file build.
  compile freetype "$dir" -DFT2_BUILD_LIBRARY -I"$dir/include" -- \
    src/base/ftsystem.c src/base/ftinit.c src/base/ftdebug.c src/base/ftbase.c src/base/ftbbox.c \
    src/base/ftbdf.c src/base/ftbitmap.c src/base/ftcid.c src/base/ftfstype.c src/base/ftgasp.c \
    src/base/ftglyph.c src/base/ftgxval.c src/base/ftmm.c src/base/ftotval.c src/base/ftpatent.c \
    src/base/ftpfr.c src/base/ftstroke.c src/base/ftsynth.c src/base/fttype1.c src/base/ftwinfnt.c \
    src/autofit/autofit.c src/truetype/truetype.c src/type1/type1.c src/cff/cff.c src/cid/type1cid.c \
    src/pfr/pfr.c src/type42/type42.c src/winfonts/winfnt.c src/pcf/pcf.c src/bdf/bdf.c \
    src/psaux/psaux.c src/psnames/psnames.c src/pshinter/pshinter.c src/sfnt/sfnt.c \
    src/smooth/smooth.c src/raster/raster.c src/sdf/sdf.c src/svg/svg.c src/gzip/ftgzip.c src/lzw/ftlzw.c
  mkdir -p "$prefix/include/freetype2"
  cp -r "$dir/include/." "$prefix/include/freetype2/"
  pc freetype2 "FreeType 2" "24.1.18" "" "-I\${includedir}/freetype2" "-lfreetype"
}

build_sdl2_ttf() {
  local dir
  dir=$(unpack 'libsdl2-ttf_*.orig.tar.*')
  compile SDL2_ttf "$dir" -I"$prefix/include/SDL2" -I"$prefix/include/freetype2" -DTTF_USE_HARFBUZZ=0 -- SDL_ttf.c
  cp "$dir/SDL_ttf.h" "$prefix/include/SDL2/"
  pc SDL2_ttf "SDL2_ttf" "2.20.1" "sdl2 freetype2" "-I\${includedir}/SDL2" "-lSDL2_ttf"
}

# pc NAME DESCRIPTION VERSION REQUIRES CFLAGS LIBS: a pkg-config file for a library of the prefix.
pc() {
  mkdir -p "$prefix/lib/pkgconfig"
  cat > "$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: $1
Description: $2 for WebAssembly
Version: $3
Requires: $4
Cflags: $5
Libs: -L\${libdir} $6
PC
}

# The art's scene files are read with nlohmann-json, a header-only library: its Debian package's headers
# and CMake files, placed in the prefix where a cross build looks for packages.
copy_json() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

rm -rf "$prefix"
mkdir -p "$prefix/lib"
ls "$deps/src"/freetype_*.orig.tar.xz >/dev/null 2>&1 || fetch_sources
build_sdl2
build_sdl2_image
build_freetype
build_sdl2_ttf
copy_json
echo "$recipe" > "$stamp"
