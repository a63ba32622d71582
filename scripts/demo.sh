#!/usr/bin/env bash
# The demo: set-up, the Release build, registration of the modules into a hive inside
# the build tree, a sample screen recording, its export with the cursor highlight and
# click animation to demo-out/out.mp4, and a contact sheet of it in demo-out/sheet.png.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${MOX_JOBS:-$(nproc)}  # MOX_JOBS caps parallel jobs on a shared machine
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"

moxhost=build/tools/moxhost/moxhost
export MOX_REGISTRY="$PWD/build/registry.db"
out=demo-out
mkdir -p "$out"

echo "== moxhost register"
"$moxhost" register
echo "== moxhost classes"
"$moxhost" classes

echo "== the sample recording"
"$moxhost" make-recording "$out/recording.mkv"

echo "== moxhost probe"
"$moxhost" probe "$out/recording.mkv" | grep -E 'kSource_(Size|Framerate|TotalFrameCount|HasVideoStream|HasAudioStream)'

echo "== moxhost export"
"$moxhost" export "$out/recording.mkv" --out "$out/out.mp4" --filters highlight,clicks

echo "== moxhost sheet"
"$moxhost" sheet "$out/out.mp4" --out "$out/sheet.png" --cols 4 --rows 3 --width 1024

echo "== made"
ls -l "$out/out.mp4" "$out/sheet.png"
ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames:format=duration -of compact "$out/out.mp4"
