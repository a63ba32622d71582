#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the example host against the
# installed package (CMake and pkg-config), makes a small clip with ffmpeg and runs the
# host three ways: through MOX_MODULE_PATH, through the registry, and loading the module
# itself. Its pictures and sound are checked against ffmpeg's own decoding of the clip.
set -euo pipefail
build=$1 examples=$2 cxx=${3:-c++} flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/moxhost lib/libMoxPlatform.so lib/libMoxValues.so lib/libMoxSource.so lib/libMoxFilters.so \
         include/mox-source/mox/IMoxRender.h include/mox-source/compat/guid.h lib/pkgconfig/moxsource.pc \
         lib/cmake/MoxSource/MoxSourceConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done
# Hosts convert text through the platform's exported converter; the private headers stay out.
[ ! -e "$prefix/include/mox-source/compat/text.h" ] || { echo "FAIL: compat/text.h was installed"; exit 1; }
[ ! -e "$prefix/include/mox-source/compat/memory.h" ] || { echo "FAIL: compat/memory.h was installed"; exit 1; }
cmake -S "$examples" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/example" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
# The same host through pkg-config.
# shellcheck disable=SC2086 # flags is a word list
"$cxx" $flags "$examples/example_host.cpp" -o "$work/example_pc" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs moxsource) -ldl

# 8 s of 160x120 at 25 fps with a 440 Hz tone (44.1 kHz stereo PCM, so the sound compares
# byte for byte), under a UTF-8 name and under a name with a Latin-1 byte; a text file.
clips=$work/clips
mkdir -p "$clips"
good="$clips/clip é.mkv" latin1="$clips/clip-"$'\xe9'".mkv" text="$clips/notes.mkv"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25:duration=8 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=8 -ac 2 -c:v libx264 -pix_fmt yuv420p -g 50 \
  -c:a pcm_s16le "$good"
cp "$good" "$latin1"
echo "these are no pictures" >"$text"
ffmpeg -nostdin -hide_banner -loglevel error -i "$good" -f rawvideo -pix_fmt rgb24 "$work/ref.rgb"
ffmpeg -nostdin -hide_banner -loglevel error -i "$good" -f s16le -ac 2 -ar 44100 "$work/full.pcm"
head -c $((90 * 44100 * 4 / 25)) "$work/full.pcm" >"$work/ref.pcm"

check() {  # check NAME OUTDIR: the output of one run
  local name=$1 out=$2
  for k in 1 4; do
    for n in 0 75 150; do
      ffmpeg -nostdin -hide_banner -loglevel error -i "$out/$k-frame-$n.png" -f rawvideo -pix_fmt rgb24 "$out/$k-$n.rgb"
    done
    tail -c +45 "$out/$k-sound.wav" >"$out/$k-sound.pcm"
    cmp -s "$out/$k-sound.pcm" "$work/ref.pcm" || { echo "FAIL: $name: the sound of $k differs from ffmpeg's"; exit 1; }
  done
  python3 - "$work/ref.rgb" "$out" <<'PY' || { echo "FAIL: $name: pictures differ from ffmpeg's"; exit 1; }
import math, sys
ref = open(sys.argv[1], "rb").read()
size = 160 * 120 * 3
for k in (1, 4):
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

run() {  # run NAME HOST [--module PATH]: the four inputs, two of which must fail
  local name=$1 host=$2
  shift 2
  local out=$work/out-$name
  mkdir -p "$out"
  local status=0
  "$host" "$@" "$out" "$good" "$clips/missing.mkv" "$text" "$latin1" >"$out/stdout" 2>"$out/stderr" || status=$?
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
  [ "$(grep -c 'wrote .*frame-' "$out/stdout")" = 6 ] || { echo "FAIL: $name: not six pictures"; exit 1; }
  [ -s "$out/log.txt" ] || { echo "FAIL: $name: the log sink got nothing"; exit 1; }
  check "$name" "$out"
}

# No registry: the module path finds the installed modules.
export MOX_REGISTRY=$work/empty-registry.db
MOX_MODULE_PATH=$prefix/lib run module-path "$work/example_pc"
# The registry, as moxhost register fills it.
export MOX_REGISTRY=$work/registry.db
"$prefix/bin/moxhost" register >/dev/null
run registry "$work/example/example_host"
# The module loaded by the host itself.
MOX_REGISTRY=$work/empty-registry.db run module "$work/example/example_host" --module "$prefix/lib/libMoxSource.so"
# The installed moxhost finds the installed modules and uses them.
"$prefix/bin/moxhost" classes | grep -q "$prefix/lib/libMoxSource.so" || { echo "FAIL: classes do not name the installed module"; exit 1; }
echo "installed package example: all runs match ffmpeg"
