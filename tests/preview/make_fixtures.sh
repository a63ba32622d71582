#!/usr/bin/env bash
# Generates the fixtures of the preview tests with the ffmpeg command, once per fixture
# directory (shared by build trees; a lock keeps parallel runs apart).
set -euo pipefail
version=8
source "$(dirname "$0")/../support/fixture_dir.sh" "$1/preview" "$version"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
src="testsrc2=size=128x96"

# Start timecodes as each container carries them.
ff -f lavfi -i "$src:rate=25" -t 0.4 -c:v libx264 -timecode 01:02:03:04 tc.mov
ff -f lavfi -i "$src:rate=25" -t 0.4 -c:v libx264 -timecode 01:02:03:04 tc.mp4
ff -f lavfi -i "$src:rate=25" -t 0.4 -c:v mpeg2video -timecode 01:02:03:04 tc.mxf
ff -f lavfi -i "$src:rate=25" -t 0.4 -c:v libx264 -timecode 01:02:03:04 tc.mkv
ff -f lavfi -i "$src:rate=25" -t 0.4 -c:v mpeg2video -timecode 01:02:03:04 tc.ts
ff -f lavfi -i "$src:rate=25" -t 0.4 -c:v mpeg2video -timecode 01:02:03:04 -f mpeg tc.mpg
ff -f lavfi -i "$src:rate=30000/1001" -t 0.4 -c:v libx264 -timecode "00:59:59;28" tcdrop.mov
ff -f lavfi -i "$src:rate=25" -t 0.4 -c:v libx264 notc.mp4

# Keyframes every second (25 frames), B-frames between; ffmpeg's own keyframe pictures.
ff -f lavfi -i "$src:rate=25" -t 8 -c:v libx264 -bf 2 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p gop.mp4
ff -f lavfi -i "$src:rate=25" -t 8 -c:v mpeg4 -bf 2 -g 25 -q:v 3 gop.mkv
# The same H.264 in MPEG-TS: times from 1.4 s, no index to seek by.
ff -i gop.mp4 -c copy gop.ts
for f in gop.mp4 gop.mkv; do
  ff -skip_frame nokey -i "$f" -fps_mode passthrough -f rawvideo -pix_fmt bgra "$f.keys.bgra"
done
# The H.264 keyframes shrunk to a quarter (32 x 24) by ffmpeg's bicubic scaler.
ff -skip_frame nokey -i gop.mp4 -fps_mode passthrough -vf scale=32:24:flags=bicubic -f rawvideo -pix_fmt bgra gop.mp4.keys32.bgra
# The MPEG-4 keyframes decoded at a quarter of their size (32 x 24).
ff -lowres 2 -skip_frame nokey -i gop.mkv -fps_mode passthrough -f rawvideo -pix_fmt bgra gop.mkv.lowres2.bgra
# The same H.264 with its third keyframe (2 s) destroyed: every byte of that packet zeroed.
cp gop.mp4 badkey.mp4
read -r pos size < <(ffprobe -v error -select_streams v -show_entries packet=pos,size,flags -of compact=p=0 gop.mp4 |
                     tr '|' ' ' | awk '/flags=K/ { if (++n == 3) { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
                                                                  print v["pos"], v["size"]; exit } }')
dd if=/dev/zero of=badkey.mp4 bs=1 seek="$pos" count="$size" conv=notrunc status=none

# Pictures that are all keyframes (MJPEG in AVI), the eleventh (0.4 s) zeroed after its
# 8-byte chunk header: the container is whole, the picture does not decode.
ff -f lavfi -i "$src:rate=25" -t 2 -c:v mjpeg -q:v 3 jpeg.avi
cp jpeg.avi badjpeg.avi
read -r pos size < <(ffprobe -v error -select_streams v -show_entries packet=pos,size -of compact=p=0 jpeg.avi |
                     tr '|' ' ' | awk 'NR == 11 { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
                                                 print v["pos"], v["size"]; exit }')
dd if=/dev/zero of=badjpeg.avi bs=1 seek="$((pos + 8))" count="$size" conv=notrunc status=none

# Sound: 3 s of stereo noise as AAC at 44.1 kHz, 1 s of a 48 kHz mono tone, and
# ffmpeg's decode of each to 44.1 kHz stereo signed 16-bit.
ff -f lavfi -i "anoisesrc=d=3:c=pink:r=44100:a=0.5" -ac 2 -c:a aac -b:a 128k noise.m4a
ff -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=1" -ac 1 -c:a pcm_s16le mono48.wav
for f in noise.m4a mono48.wav; do ff -i "$f" -f s16le -ar 44100 -ac 2 -c:a pcm_s16le "$f.raw"; done
# 2 s of picture with 1 s of tone whose times start at 0.5 s (no samples before it).
ff -f lavfi -i "$src:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
   -filter_complex "[1:a]asetpts=PTS+0.5/TB[a]" -map 0:v -map "[a]" -t 2 -c:v mjpeg -c:a pcm_s16le late.mkv
ff -i late.mkv -map 0:a -f s16le -ar 44100 -ac 2 -c:a pcm_s16le late.mkv.raw
echo "$version" > .stamp
