#!/usr/bin/env bash
# The Windows x86-64 build, cross-compiled on Debian with MinGW-w64 (posix threads):
#   scripts/build-windows.sh [BUILD_DIR]        (default build-windows/)
# Installs the cross toolchain, Wine and nasm, cross-builds the libraries the project
# links (zlib, x264, FFmpeg, libwebp, pugixml, GoogleTest) from Debian's source packages
# once into a cache folder, each library under its own key (its name, its version and the
# compiler's: a library added to the list builds alone, the others are reused), then builds the project as
# Windows binaries over cmake/mingw-w64.cmake. Later runs on the same machine reuse the
# cache: $MOX_WINDOWS_CACHE, else $XDG_CACHE_HOME/mox/windows (~/.cache/mox/windows).
# MOX_JOBS=N caps parallel jobs (default 4).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build-windows}")
jobs=${MOX_JOBS:-4}
host=x86_64-w64-mingw32

bash scripts/setup.sh windows

cache=${MOX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mox/windows}
mkdir -p "$cache/src" "$cache/logs"
cc_version=$($host-gcc-posix -dumpversion)

# Debian's source packages come from the archive the binaries come from: a deb-src entry
# for the same URIs and suites, added once.
ensure_deb_src() {
  if apt-cache showsrc --only-source pugixml 2>/dev/null | grep -q '^Version:'; then return; fi
  local list=/etc/apt/sources.list.d/mox-deb-src.sources sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "build-windows: adding deb-src entries ($list)"
  sed -n '/^Types:/,$p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
    $sudo tee "$list" >/dev/null
  $sudo apt-get update -qq
}

# source_versions NAME: the archive's versions of a source package, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -Vru
}

# unpack NAME VERSION: Debian's source tree (patches applied) under $cache/src; prints it.
# Fails when the archive cannot deliver that version (a security update's pool may lack
# the original tarball).
unpack() {
  local name=$1 version=$2 dir="$cache/src/$1-${2#*:}"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$cache/src/dl-$name"
    mkdir -p "$cache/src/dl-$name"
    if ! (cd "$cache/src/dl-$name" && apt-get source -qq --download-only "$name=$version" >/dev/null 2>&1 &&
      dpkg-source -x --no-check ./*.dsc "$dir" >/dev/null); then
      rm -rf "$cache/src/dl-$name" "$dir"
      return 1
    fi
    rm -rf "$cache/src/dl-$name"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# pick NAME: the version to use: one already built, else the newest the archive delivers
# (its tree is unpacked as a side effect).
pick() {
  local v
  for v in $(source_versions "$1"); do built "$1" "$v" && { echo "$v"; return; }; done
  for v in $(source_versions "$1"); do unpack "$1" "$v" >/dev/null && { echo "$v"; return; }; done
  echo "build-windows: no source of $1 could be fetched" >&2
  return 1
}

# built NAME VERSION: the install prefix for one library; true when it is complete.
prefix_of() { echo "$cache/$1-${2#*:}-gcc$cc_version"; }
built() { [ -f "$(prefix_of "$1" "$2")/.complete" ]; }

toolchain="$root/cmake/mingw-w64.cmake"
cmake_dep() {  # cmake_dep SRC PREFIX ARGS...: a CMake library cross-built and installed
  local src=$1 prefix=$2
  shift 2
  rm -rf "$prefix.build"
  cmake -S "$src" -B "$prefix.build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$prefix.build" -j "$jobs" >/dev/null
  cmake --install "$prefix.build" >/dev/null
  rm -rf "$prefix.build"
}

build_zlib() {
  echo "build-windows: zlib" >&2
  local v src prefix
  v=$(pick zlib) && prefix=$(prefix_of zlib "$v")
  built zlib "$v" && { echo "$prefix"; return; }
  src=$(unpack zlib "$v")
  rm -rf "$prefix"
  mkdir -p "$prefix/lib" "$prefix/include" "$prefix.build"
  local f
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
           uncompr zutil; do
    $host-gcc-posix -O2 -c "$src/$f.c" -o "$prefix.build/$f.o"
  done
  $host-ar rcs "$prefix/lib/libz.a" "$prefix.build"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  rm -rf "$prefix.build"
  touch "$prefix/.complete"
  echo "$prefix"
}

build_x264() {
  echo "build-windows: x264 (log: $cache/logs/build_x264.log)" >&2
  local v src prefix
  v=$(pick x264) && prefix=$(prefix_of x264 "$v")
  built x264 "$v" && { echo "$prefix"; return; }
  src=$(unpack x264 "$v")
  rm -rf "$prefix" "$prefix.build" && mkdir -p "$prefix.build"
  (cd "$prefix.build" && "$src/configure" --host=$host --cross-prefix=$host- --prefix="$prefix" \
    --enable-static --disable-cli --enable-pic --disable-opencl >/dev/null &&
    make -s -j "$jobs" >/dev/null && make -s install >/dev/null) >>"$cache/logs/$FUNCNAME.log" 2>&1
  rm -rf "$prefix.build"
  touch "$prefix/.complete"
  echo "$prefix"
}

# FFmpeg: shared DLLs of the six libraries the project uses, every decoder and demuxer
# (the reader opens what FFmpeg demuxes), no programs, devices or network. libavfilter
# carries only the filters the picture filter chains name (bwdif, tonemap) and those a
# graph needs around them (buffer, buffersink, format, scale). zscale needs zimg, which is
# not cross-built: the runtime then leaves HDR pictures untone-mapped.
ffmpeg_filters=buffer,buffersink,format,scale,bwdif,tonemap
build_ffmpeg() {
  echo "build-windows: ffmpeg (log: $cache/logs/build_ffmpeg.log)" >&2
  local v src prefix zlib=$1 x264=$2
  # The filter list is part of the key: a different list is a different build.
  v=$(pick ffmpeg) && prefix=$(prefix_of ffmpeg "$v")-$(basename "$x264")-filters-${ffmpeg_filters//,/-}
  [ -f "$prefix/.complete" ] && { echo "$prefix"; return; }
  src=$(unpack ffmpeg "$v")
  rm -rf "$prefix" "$prefix.build" && mkdir -p "$prefix.build"
  (cd "$prefix.build" && PKG_CONFIG_LIBDIR="$x264/lib/pkgconfig" "$src/configure" --prefix="$prefix" \
    --enable-cross-compile --target-os=mingw32 --arch=x86_64 --cross-prefix=$host- --pkg-config=pkg-config \
    --enable-shared --disable-static --disable-programs --disable-doc --disable-debug \
    --disable-autodetect --enable-w32threads --disable-network --disable-avdevice \
    --disable-filters --enable-filter="$ffmpeg_filters" \
    --disable-postproc --enable-zlib --enable-gpl --enable-libx264 \
    --extra-cflags="-I$zlib/include -I$x264/include" --extra-ldflags="-L$zlib/lib -L$x264/lib" \
    >/dev/null && make -s -j "$jobs" >/dev/null && make -s install >/dev/null) >>"$cache/logs/$FUNCNAME.log" 2>&1
  rm -rf "$prefix.build"
  touch "$prefix/.complete"
  echo "$prefix"
}

# A library built with CMake: its Debian source package, then its CMake options.
build_cmake_package() {
  local package=$1 v prefix
  shift
  echo "build-windows: $package (log: $cache/logs/build_$package.log)" >&2
  v=$(pick "$package") && prefix=$(prefix_of "$package" "$v")
  built "$package" "$v" && { echo "$prefix"; return; }
  cmake_dep "$(unpack "$package" "$v")" "$prefix" "$@" >>"$cache/logs/build_$package.log" 2>&1
  touch "$prefix/.complete"
  echo "$prefix"
}

trap 'echo "build-windows: failed (logs: $cache/logs)" >&2' ERR
ensure_deb_src
start=$(date +%s)
zlib=$(build_zlib)
x264=$(build_x264)
ffmpeg=$(build_ffmpeg "$zlib" "$x264")
pugixml=$(build_cmake_package pugixml -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF)
gtest=$(build_cmake_package googletest -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON)
# libwebp: the animation decoder (libwebpdemux) for animated WebP, which FFmpeg 5.1 does
# not decode, and libwebpmux, whose encoder writes the tests' animations. Static, the
# libraries only.
webp=$(build_cmake_package libwebp -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
  -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON)
echo "build-windows: libraries ready in $(( $(date +%s) - start )) s ($cache)"

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$ffmpeg;$pugixml;$gtest;$webp" -DMOX_FIXTURE_DIR="$build/fixtures" >/dev/null
cmake --build "$build" -j "$jobs"
echo "build-windows: built into $build"
