#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the example host against the
# installed package (CMake and pkg-config), makes a small clip with ffmpeg and runs the
# host three ways: through MOX_MODULE_PATH, through the registry, and loading the module
# itself. Its pictures and sound are checked against ffmpeg's own decoding of the clip.
#   run_installed.sh BUILD EXAMPLES [CXX [FLAGS [TOOLCHAIN EMULATOR]]]
# With a toolchain file and an emulator (a Windows cross build) the host is built with that
# toolchain and every program runs under the emulator (Wine), with the installed bin/ on
# its search path; the registry is then the system's, which the script leaves as it found
# it for the component's classes.
set -euo pipefail
build=$1 examples=$2 cxx=${3:-c++} flags=${4:-} toolchain=${5:-} emulator=${6:-}
work=$(mktemp -d)
prefix=$work/prefix
emu=(${emulator:+"$emulator"})
# A path as the Windows programs name it (Wine's drive Z: holds /), or as it is.
native() { if [ -n "$emulator" ]; then printf 'Z:%s' "$1" | tr / '\\'; else printf '%s' "$1"; fi; }
if [ -n "$emulator" ]; then
  exe=.exe libs=("bin/libMoxPlatform.dll" "bin/libMoxValues.dll" "bin/libMoxSource.dll" "bin/libMoxFilters.dll"
    "lib/libMoxPlatform.dll.a" "lib/libMoxValues.dll.a" "bin/libstdc++-6.dll" "bin/libwinpthread-1.dll")
  moduledir=$prefix/bin libext=.dll
  export WINEPATH
  WINEPATH=$(native "$prefix/bin")
  toolchain_args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  system_libs=(-lshell32)
else
  exe="" libs=("lib/libMoxPlatform.so" "lib/libMoxValues.so" "lib/libMoxSource.so" "lib/libMoxFilters.so")
  moduledir=$prefix/lib libext=.so
  toolchain_args=(-DCMAKE_CXX_COMPILER="$cxx")
  system_libs=(-ldl)
fi
modules=("$moduledir/libMoxSource$libext" "$moduledir/libMoxFilters$libext")
moxhost=("${emu[@]}" "$prefix/bin/moxhost$exe")
# The component's classes out of the system's registry again (the private hive goes with $work).
cleanup() {
  if [ -n "$emulator" ] && [ -x "$prefix/bin/moxhost.exe" ]; then
    "${moxhost[@]}" unregister "${modules[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "bin/moxhost$exe" "${libs[@]}" \
         include/mox-source/mox/IMoxRender.h include/mox-source/compat/guid.h lib/pkgconfig/moxsource.pc \
         lib/cmake/MoxSource/MoxSourceConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done
# Hosts convert text through the platform's exported converter; the private headers stay out.
[ ! -e "$prefix/include/mox-source/compat/text.h" ] || { echo "FAIL: compat/text.h was installed"; exit 1; }
[ ! -e "$prefix/include/mox-source/compat/memory.h" ] || { echo "FAIL: compat/memory.h was installed"; exit 1; }
cmake -S "$examples" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${toolchain_args[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/example" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
# The same host through pkg-config.
# shellcheck disable=SC2086 # flags is a word list
"$cxx" $flags "$examples/example_host.cpp" -o "$work/example_pc$exe" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs moxsource) "${system_libs[@]}"

# 8 s of 160x120 at 25 fps with a 440 Hz tone (44.1 kHz stereo PCM, so the sound compares
# byte for byte), under a UTF-8 name and (not on Windows, whose file names are UTF-16)
# under a name with a Latin-1 byte; a text file.
clips=$work/clips
mkdir -p "$clips"
good="$clips/clip é.mkv" latin1="$clips/clip-"$'\xe9'".mkv" text="$clips/notes.mkv"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25:duration=8 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=8 -ac 2 -c:v libx264 -pix_fmt yuv420p -g 50 \
  -c:a pcm_s16le "$good"
cp "$good" "$latin1"
echo "these are no pictures" >"$text"
# The host numbers its inputs from 1: the clips it opens are 1 and 4.
inputs=("$good" "$clips/missing.mkv" "$text" "$latin1") opened="1 4"
[ -z "$emulator" ] || inputs=("$good" "$clips/missing.mkv" "$text") opened="1"
ffmpeg -nostdin -hide_banner -loglevel error -i "$good" -f rawvideo -pix_fmt rgb24 "$work/ref.rgb"
ffmpeg -nostdin -hide_banner -loglevel error -i "$good" -f s16le -ac 2 -ar 44100 "$work/full.pcm"
head -c $((90 * 44100 * 4 / 25)) "$work/full.pcm" >"$work/ref.pcm"

check() {  # check NAME OUTDIR: the output of one run
  local name=$1 out=$2
  for k in $opened; do
    for n in 0 75 150; do
      ffmpeg -nostdin -hide_banner -loglevel error -i "$out/$k-frame-$n.png" -f rawvideo -pix_fmt rgb24 "$out/$k-$n.rgb"
    done
    tail -c +45 "$out/$k-sound.wav" >"$out/$k-sound.pcm"
    cmp -s "$out/$k-sound.pcm" "$work/ref.pcm" || { echo "FAIL: $name: the sound of $k differs from ffmpeg's"; exit 1; }
  done
  python3 - "$work/ref.rgb" "$out" $opened <<'PY' || { echo "FAIL: $name: pictures differ from ffmpeg's"; exit 1; }
import math, sys
ref = open(sys.argv[1], "rb").read()
size = 160 * 120 * 3
for k in map(int, sys.argv[3:]):
    for n in (0, 75, 150):
        ours = open("%s/%d-%d.rgb" % (sys.argv[2], k, n), "rb").read()
        theirs = ref[n * size:(n + 1) * size]
        assert len(ours) == size, "frame %d is %d bytes" % (n, len(ours))
        mse = sum((a - b) ** 2 for a, b in zip(ours, theirs)) / size
        psnr = 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)
        if psnr < 40:
            sys.exit("file %d frame %d: PSNR %.2f dB" % (k, n, psnr))
PY
}

run() {  # run NAME HOST [--module PATH]: the inputs, two of which must fail
  local name=$1 host=$2
  shift 2
  local out=$work/out-$name
  mkdir -p "$out"
  local status=0
  "${emu[@]}" "$host" "$@" "$out" "${inputs[@]}" >"$out/stdout" 2>"$out/stderr" || status=$?
  cat "$out/stdout"
  # The platform's lines go to the host's sink and FFmpeg's stay below the threshold.
  [ ! -s "$out/stderr" ] || { echo "FAIL: $name wrote to the console:"; cat "$out/stderr"; exit 1; }
  [ "$status" = 1 ] || { echo "FAIL: $name: exit $status, not 1 (two inputs do not open)"; exit 1; }
  local printed
  printed=$(cat "$out/stdout")
  case "$printed" in
    *"video: h264, 160x120, 25/1 fps, 200 frames"*"audio: pcm_s16le, 44100 Hz, 2 channels"*"missing.mkv"*"cannot open (0x"*"notes.mkv"*"cannot open (0x"*) ;;
    *) echo "FAIL: $name printed the wrong thing"; exit 1 ;;
  esac
  local pictures=$(( 3 * $(wc -w <<<"$opened") ))
  [ "$(grep -c 'wrote .*frame-' "$out/stdout")" = "$pictures" ] || { echo "FAIL: $name: not $pictures pictures"; exit 1; }
  [ -s "$out/log.txt" ] || { echo "FAIL: $name: the log sink got nothing"; exit 1; }
  check "$name" "$out"
}

source_clsid="{8AFC8D9F-9E32-087D-64C9-5271630D6E83}"
# No registry: the module path finds the installed modules. (Windows: the system's registry
# holds none of the component's classes, whoever registered them before.)
export MOX_REGISTRY=$work/empty-registry.db
if [ -n "$emulator" ]; then
  "${moxhost[@]}" unregister "${modules[@]}" >/dev/null
  ! "${moxhost[@]}" classes | grep -qF "$source_clsid" || { echo "FAIL: the component is still registered"; exit 1; }
fi
MOX_MODULE_PATH=$(native "$moduledir") run module-path "$work/example_pc$exe"
# The registry, as moxhost register fills it.
export MOX_REGISTRY=$work/registry.db
"${moxhost[@]}" register >/dev/null
run registry "$work/example/example_host$exe"
# The module loaded by the host itself.
MOX_REGISTRY=$work/empty-registry.db run module "$work/example/example_host$exe" \
  --module "$(native "$moduledir/libMoxSource$libext")"
# The installed moxhost finds the installed modules and uses them.
"${moxhost[@]}" classes | grep -qF "$(native "$moduledir/libMoxSource$libext")" ||
  { echo "FAIL: classes do not name the installed module"; exit 1; }
echo "installed package example: all runs match ffmpeg"
