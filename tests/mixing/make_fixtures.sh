#!/usr/bin/env bash
# Generates the fixtures of the rate and mixing tests with the ffmpeg command, once per
# fixture directory: identity clips whose pictures carry their frame numbers, and tones.
set -euo pipefail
version=1
source "$(dirname "$0")/../support/fixture_dir.sh" "$1/mixing" "$version"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# 64x16 pictures: eight stripes of 8 pixels, stripe b white when bit b of the frame
# number is set (lossless FFV1, so the number reads back exactly). The sound is silent
# but for a 2 ms pulse at the start of frame 30, whose picture is the "flash".
identity() {
  local name="$1" num="$2" frames="$3"
  local click seconds
  click=$(awk "BEGIN { printf \"%.6f\", 30 * 1001 / $num }")
  seconds=$(awk "BEGIN { printf \"%.6f\", $frames * 1001 / $num }")
  ff -f lavfi -i "color=black:size=64x16:rate=$num/1001,format=gray,geq=lum='255*mod(floor(N/pow(2\,floor(X/8)))\,2)'" \
     -f lavfi -i "aevalsrc='if(between(t\,$click\,$click+0.002)\,0.9\,0)':s=44100:c=stereo" \
     -frames:v "$frames" -t "$seconds" -c:v ffv1 -pix_fmt yuv420p -c:a pcm_s16le "$name"
}
identity id23976.mkv 24000 72
identity id2997.mkv 30000 90
# Tones for mixing: 440 Hz and 1000 Hz at -6 dBFS, and a full-scale square that two of
# saturate, each 2 s with a still picture.
tone() {
  ff -f lavfi -i "color=gray:size=64x16:rate=25" -f lavfi -i "$2" -t 2 -c:v ffv1 -c:a pcm_s16le -ac 2 "$1"
}
tone tone440.mkv "sine=frequency=440:sample_rate=44100,volume=0.5"
tone tone1000.mkv "sine=frequency=1000:sample_rate=44100,volume=0.5"
tone square.mkv "aevalsrc='if(lt(mod(t\,0.01)\,0.005)\,0.999\,-0.999)':s=44100"
echo "$version" > .stamp
