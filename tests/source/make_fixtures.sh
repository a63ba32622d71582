#!/usr/bin/env bash
# Generates the source timeline's own fixtures (beside the media reader's) with the
# ffmpeg command, once per fixture directory.
set -euo pipefail
version=9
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
# Pictures with alpha over a base: a 64x48 base of 200 frames (lossless RGB), a logo that
# is transparent but for an opaque square and a half-transparent one, with colour under
# its transparent pixels and a ramp of alpha along its lower rows, and ffmpeg's own
# overlay of the two (12 frames) as the reference, with the logo's straight BGRA.
ff -f lavfi -i "testsrc2=size=64x48:rate=25" -frames:v 200 -c:v ffv1 -pix_fmt bgr0 alpha_base.mkv
square1='between(X\,4\,19)*between(Y\,4\,19)'
square2='between(X\,24\,39)*between(Y\,4\,19)'
ff -f lavfi -i "color=black:size=64x48,format=rgba" -frames:v 1 \
   -vf "geq=r='if($square2\,0\,255)':g='if($square2\,255\,X*4)':b='Y*5':a='if($square1\,255\,if($square2\,128\,if(gte(Y\,28)\,X*4\,0)))'" \
   alpha_logo.png
ff -i alpha_base.mkv -i alpha_logo.png \
   -filter_complex "[0]format=gbrp[b];[1]format=gbrap[o];[b][o]overlay=format=gbrp" \
   -frames:v 12 -f rawvideo -pix_fmt bgra alpha_over_base.bgra
ff -i alpha_logo.png -f rawvideo -pix_fmt bgra alpha_logo.bgra
# The same logo as 12 frames of each video format with alpha the reader decodes, and
# ffmpeg's overlay of each over the base.
ff -loop 1 -i alpha_logo.png -frames:v 12 -c:v ffv1 -pix_fmt bgra alpha_logo_ffv1.mkv
ff -loop 1 -i alpha_logo.png -frames:v 12 -c:v png -pix_fmt rgba alpha_logo_png.mov
ff -loop 1 -i alpha_logo.png -frames:v 12 -c:v qtrle -pix_fmt argb alpha_logo_rle.mov
ff -loop 1 -i alpha_logo.png -frames:v 12 -c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le alpha_logo_prores.mov
ff -loop 1 -i alpha_logo.png -frames:v 12 -plays 0 -f apng alpha_logo_apng.png
for logo in alpha_logo_ffv1.mkv alpha_logo_png.mov alpha_logo_rle.mov alpha_logo_prores.mov alpha_logo_apng.png; do
  ff -i alpha_base.mkv -i "$logo" \
     -filter_complex "[0]format=gbrp[b];[1]format=gbrap[o];[b][o]overlay=format=gbrp" \
     -frames:v 12 -f rawvideo -pix_fmt bgra "$logo.over_base.bgra"
done
echo "$version" > .stamp
