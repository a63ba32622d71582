#!/usr/bin/env bash
# The demo: set-up, the Release build, registration of the modules into a hive inside
# the build tree, a sample screen recording, its export with the cursor highlight and
# click animation to demo-out/out.mp4, and a contact sheet of it in demo-out/sheet.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

moxhost=build/tools/moxhost/moxhost
export MOX_REGISTRY="$PWD/build/registry.db"
out=demo-out
mkdir -p "$out"

echo "== moxhost register"
"$moxhost" register
echo "== moxhost classes"
"$moxhost" classes

echo "== the sample recording"
if "$moxhost" help | grep -q '^  make-recording'; then
  "$moxhost" make-recording "$out/recording.mkv"
else
  # A 10 s test picture with sound, where no recording command is built.
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac \
    "$out/recording.mkv"
fi

echo "== moxhost probe"
"$moxhost" probe "$out/recording.mkv" | grep -E 'kSource_(Size|Framerate|TotalFrameCount|HasVideoStream|HasAudioStream)'

echo "== moxhost export"
filters=()
if "$moxhost" classes | grep -q '{0583F031-B277-48B2-8622-7EDD183963C1}' &&
   "$moxhost" classes | grep -q '{8B4C8B88-6E8B-4537-A22A-33DE5C7BA24E}'; then
  filters=(--filters highlight,clicks)
else
  echo "(the mouse filter classes are not built here: exporting without them)"
fi
"$moxhost" export "$out/recording.mkv" --out "$out/out.mp4" "${filters[@]}"

echo "== moxhost sheet"
"$moxhost" sheet "$out/out.mp4" --out "$out/sheet.png" --cols 4 --rows 3 --width 1024

echo "== made"
ls -l "$out/out.mp4" "$out/sheet.png"
ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames:format=duration -of compact "$out/out.mp4"
