#!/usr/bin/env bash
# Generates the source timeline's own fixtures (beside the media reader's) with the
# ffmpeg command, once per fixture directory.
set -euo pipefail
version=7
source "$(dirname "$0")/../support/fixture_dir.sh" "$1/source" "$version"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# Sound only, exactly 10 s.
ff -f lavfi -i "anoisesrc=d=10:c=white:r=44100:a=0.3" -ac 2 -c:a pcm_s16le tone10.wav
# Picture and sound for 21 s (525 frames at 25 per second): the two-thread test. MJPEG
# decodes without FFmpeg's frame threads, whose uninstrumented hand-overs ThreadSanitizer
# cannot see.
ff -f lavfi -i "testsrc2=size=128x96:rate=25" -f lavfi -i "anoisesrc=d=21:c=pink:r=44100:a=0.5" -t 21 \
   -c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2 av21.mkv
# Start timecodes: a QuickTime timecode track, drop-frame, an MPEG-2 GOP header only, none.
ff -f lavfi -i "testsrc2=size=128x96:rate=25" -t 0.4 -c:v libx264 -timecode 01:02:03:04 tc.mov
ff -f lavfi -i "testsrc2=size=128x96:rate=30000/1001" -t 0.4 -c:v libx264 -timecode "00:59:59;28" tcdrop.mov
ff -f lavfi -i "testsrc2=size=128x96:rate=25" -t 0.4 -c:v mpeg2video -timecode 10:00:00:00 -f mpeg tc.mpg
ff -f lavfi -i "testsrc2=size=128x96:rate=25" -t 0.4 -c:v libx264 notc.mp4
# Identity-coded for trims: 50 frames at 30 per second whose picture n is grey with luma
# 16 + 2n (lossless FFV1), and sound whose sample k (both channels) is k mod 32768.
ff -f lavfi -i "color=black:size=64x48:rate=30,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128" \
   -f lavfi -i "aevalsrc='mod(n\,32768)/32768':s=44100:c=stereo" \
   -t 1.66 -c:v ffv1 -pix_fmt yuv420p -c:a pcm_s16le id50.mkv
echo "$version" > .stamp
