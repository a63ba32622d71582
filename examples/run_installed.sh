#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the example host against the
# installed package (CMake and pkg-config), registers the installed modules in a private
# registry and runs the host on a media file.
set -euo pipefail
build=$1 examples=$2 media=$3 cxx=${4:-c++} flags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/moxhost lib/libMoxPlatform.so lib/libMoxValues.so lib/libMoxSource.so lib/libMoxFilters.so \
         include/mox-source/mox/IMoxRender.h include/mox-source/compat/guid.h lib/pkgconfig/moxsource.pc \
         lib/cmake/MoxSource/MoxSourceConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done
cmake -S "$examples" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/example" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
# The same host through pkg-config.
# shellcheck disable=SC2086 # flags is a word list
"$cxx" $flags "$examples/example_host.cpp" -o "$work/example_pc" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs moxsource)
export MOX_REGISTRY=$work/registry.db
"$prefix/bin/moxhost" register >/dev/null
for host in "$work/example/example_host" "$work/example_pc"; do
  out=$("$host" "$media")
  echo "$out"
  case "$out" in *"size 128x96, 150 frames"*"frame 2: start"*) ;; *) echo "FAIL: $host printed the wrong thing"; exit 1 ;; esac
done
# The installed moxhost finds the installed modules and uses them.
"$prefix/bin/moxhost" classes | grep -q "$prefix/lib/libMoxSource.so" || { echo "FAIL: classes do not name the installed module"; exit 1; }
