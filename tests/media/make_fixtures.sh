#!/usr/bin/env bash
# Generates the media fixtures of the reader tests with the ffmpeg command, once per
# fixture directory (shared by build trees; a lock keeps parallel runs apart).
set -euo pipefail
version=16
source "$(dirname "$0")/../support/fixture_dir.sh" "$1/media" "$version"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
src="testsrc2=size=128x96"

# Video with content that changes every frame, and ffmpeg's own decode of every frame.
ff -f lavfi -i "$src:rate=30000/1001" -t 5 -c:v libx264 -bf 2 -g 30 -pix_fmt yuv420p h264.mp4
ff -f lavfi -i "$src:rate=25" -t 6 -c:v mpeg4 -bf 2 -g 25 -q:v 3 mpeg4.mkv
ff -f lavfi -i "$src:rate=25" -t 3 -c:v mjpeg -q:v 3 mjpeg.avi
# MPEG-TS: timestamps start at 1.4 s and there is no index to seek by.
ff -f lavfi -i "$src:rate=25" -t 4 -c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p h264.ts
# Variable frame rate: pictures 0-9 every 40 ms, 10-19 every 80 ms, then every 40 ms.
# Times are whole milliseconds in a 1/1000 time base, so no two pictures can round onto
# the same time stamp.
ff -f lavfi -i "$src:rate=25" -t 2 -vf "settb=1/1000,setpts='if(lt(N,10),N*40,if(lt(N,20),400+(N-10)*80,1200+(N-20)*40))'" \
   -fps_mode passthrough -c:v mjpeg -q:v 3 vfr.mkv
ffprobe -v error -show_entries frame=pts_time -of csv=p=0 vfr.mkv > vfr.mkv.times
for f in h264.mp4 mpeg4.mkv mjpeg.avi h264.ts vfr.mkv; do
  ff -i "$f" -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgra "$f.bgra"
done

# Sound: 46 s of noise (every sample differs) as 44.1 kHz stereo PCM, and its raw bytes.
ff -f lavfi -i "anoisesrc=d=46:c=pink:r=44100:a=0.5" -ac 2 -c:a pcm_s16le noise.wav
ff -i noise.wav -f s16le -c:a pcm_s16le noise.raw
# 48 kHz mono 1 kHz tone, 2 s.
ff -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=2" -ac 1 -c:a pcm_s16le mono48.wav
# Tonal sound at rates the reader resamples (48 kHz, 22.05 kHz) beside 29.97 fps video.
for r in 48000 22050; do
  ff -f lavfi -i "$src:rate=30000/1001" -f lavfi -i "sine=frequency=441:sample_rate=$r:duration=8" -t 8 \
     -c:v mjpeg -q:v 5 -af "volume=0.5" -ac 2 -c:a pcm_s16le "tone$r.mkv"
done
ff -f lavfi -i "$src:rate=30000/1001" -f lavfi -i "sine=frequency=441:sample_rate=48000:duration=8" -t 8 \
   -c:v mjpeg -q:v 5 -ac 2 -c:a aac -aac_pns 0 -b:a 128k tone48000aac.mp4
# Video with sound that starts 0.5 s after the picture.
ff -f lavfi -i "$src:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
   -filter_complex "[1:a]adelay=500:all=1[a]" -map 0:v -map "[a]" -t 3 -c:v mjpeg -c:a pcm_s16le late.mkv
# Sound with a 5 s hole in its times: 1 s of tone, nothing until 6 s, 2 s of tone.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -af "asetpts='PTS+if(gte(T,1),5/TB,0)'" \
   -c:a pcm_s16le gap.mkv
# Video with two sound tracks (stream entries, disabled streams).
ff -f lavfi -i "$src:rate=25" -f lavfi -i "sine=frequency=440:duration=3" -f lavfi -i "sine=frequency=880:duration=3" \
   -map 0:v -map 1:a -map 2:a -t 3 -c:v mpeg4 -c:a aac -b:a 64k multi.mp4

# Timelapse: 40 stills of two sizes, grey level 6*i, named img1 ... img40.
mkdir -p stills
for i in $(seq 1 40); do
  v=$(printf '%02x' $((i * 6)))
  if [ $((i % 2)) -eq 0 ]; then
    ff -f lavfi -i "color=c=0x$v$v$v:s=320x240" -frames:v 1 "stills/img$i.png"
  else
    ff -f lavfi -i "color=c=0x$v$v$v:s=200x200" -frames:v 1 -q:v 2 "stills/img$i.jpg"
  fi
done
echo "not an image" > stills/notes.txt
# The reader pool: H.264 with AAC sound (no noise substitution, so a seek is exact) in
# MP4, and MP3 (its bit reservoir reaches back into earlier frames), both of noise-like
# sound whose every sample differs.
ff -f lavfi -i "$src:rate=25" -f lavfi -i "anoisesrc=d=4:c=pink:r=48000:a=0.4" -t 4 -c:v libx264 -bf 2 -g 25 \
   -pix_fmt yuv420p -ac 2 -c:a aac -aac_pns 0 -b:a 128k h264aac.mp4
ff -f lavfi -i "anoisesrc=d=6:c=pink:r=44100:a=0.4" -ac 2 -c:a libmp3lame -b:a 128k noise.mp3

# Bad input.
mkdir -p empty && echo "no pictures here" > empty/readme.txt
head -c 20000 h264.mp4 > truncated.mp4
# Index at the front (fast start), data cut at 60%: the index promises pictures the file
# no longer holds.
ff -f lavfi -i "$src:rate=25" -t 6 -c:v libx264 -g 25 -pix_fmt yuv420p -movflags +faststart faststart.mp4
head -c $(( $(stat -c %s faststart.mp4) * 6 / 10 )) faststart.mp4 > faststart-cut.mp4
rm faststart.mp4
head -c $(( $(stat -c %s mpeg4.mkv) / 2 )) mpeg4.mkv > truncated.mkv
cp mpeg4.mkv corrupt.mkv
python3 - <<'PY'
import random
random.seed(7)
data = bytearray(open("corrupt.mkv", "rb").read())
for _ in range(400):
    pos = random.randrange(4096, len(data))
    data[pos] = random.randrange(256)
open("corrupt.mkv", "wb").write(data)
open("unknown.bin", "wb").write(bytes(random.randrange(256) for _ in range(65536)))
PY
: > empty.mp4
# Headers whole, pictures gone: H.264 in MP4 with every byte of the data box zeroed, so
# the file opens and ffmpeg decodes none of its 50 pictures.
ff -f lavfi -i "$src:rate=25" -t 2 -c:v libx264 -g 25 -pix_fmt yuv420p undecodable.mp4
python3 - <<'PY'
import struct
data = bytearray(open("undecodable.mp4", "rb").read())
pos = 0
while pos + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if size < 8:
        break
    if kind == b"mdat":
        data[pos + 8:pos + size] = bytes(size - 8)
    pos += size
open("undecodable.mp4", "wb").write(data)
PY
[ "$(ffmpeg -nostdin -v quiet -i undecodable.mp4 -f framecrc - | grep -vc '^#')" = 0 ]
# Junk named as a picture: text, and a JPEG start marker followed by junk.
echo "not a picture at all" > junk.jpg
printf '\xff\xd8\xff\xe0 and then nothing a decoder can use' > junk-header.jpg
printf '#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5.0,\nh264.mp4\n#EXTINF:5.0,\nhttp://127.0.0.1:9/x.ts\n#EXT-X-ENDLIST\n' > playlist.m3u8
printf "ffconcat version 1.0\nfile 'h264.mp4'\nfile 'http://127.0.0.1:9/x.mp4'\n" > list.ffconcat

# Tiny seeds for the fuzz target: a few frames of several containers and codecs.
mkdir -p fuzz-seeds
tiny="testsrc2=size=16x16:rate=5"
ff -f lavfi -i "$tiny" -t 0.6 -c:v libx264 -bf 1 -g 2 fuzz-seeds/h264.mp4
ff -f lavfi -i "$tiny" -f lavfi -i "sine=duration=0.3:sample_rate=8000" -t 0.3 -c:v mpeg4 -c:a pcm_s16le fuzz-seeds/av.mkv
ff -f lavfi -i "$tiny" -t 0.4 -c:v mjpeg fuzz-seeds/mjpeg.avi
ff -f lavfi -i "sine=duration=0.2:sample_rate=8000" -c:a pcm_u8 fuzz-seeds/sound.wav
ff -f lavfi -i "sine=duration=0.3:sample_rate=8000" -c:a libmp3lame -b:a 8k fuzz-seeds/sound.mp3 || true
ff -f lavfi -i "$tiny" -frames:v 1 fuzz-seeds/still.png

# Long-GOP and hostile files for the picture cache: open-GOP H.264 (keyframes every 24
# frames, three B-frames before each in display order), 10-bit HEVC, variable-rate H.264,
# intra-only 10-bit 4:2:2, and pictures whose times bunch up (the muxer turns a repeated
# or earlier time into one a tick later): picture 20 lands on 19's time, 40-44 on 39's.
mkdir -p cache
# MPEG-2 program stream with open GOPs (12 pictures, two B-frames), cut at 80%: no index,
# so a seek lands by its estimate and the first pictures after it may lack references.
ff -f lavfi -i "$src:rate=25" -t 8 -c:v mpeg2video -bf 2 -g 50 -q:v 8 -f mpeg cache/ps.mpg
head -c $(( $(stat -c %s cache/ps.mpg) * 8 / 10 )) cache/ps.mpg > cache/ps-cut.mpg
rm cache/ps.mpg
ff -f lavfi -i "$src:rate=25" -t 4 -c:v libx264 -pix_fmt yuv420p \
   -x264-params bframes=3:b-adapt=0:open-gop=1:keyint=24:min-keyint=24:scenecut=0 cache/opengop.mp4
ff -f lavfi -i "$src:rate=25" -t 3 -c:v libx265 -pix_fmt yuv420p10le \
   -x265-params keyint=24:min-keyint=24:bframes=3:open-gop=1:log-level=error cache/hevc.mkv
ff -f lavfi -i "$src:rate=25" -t 3 -vf "settb=1/1000,setpts='if(lt(N,10),N*40,if(lt(N,30),400+(N-10)*80,2000+(N-30)*40))'" \
   -fps_mode passthrough -c:v libx264 -bf 2 -g 20 cache/vfr.mkv
ff -f lavfi -i "$src:rate=25" -t 2 -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le cache/intra.mov
ff -f lavfi -i "$src:rate=25" -t 3 -c:v mjpeg -q:v 3 cache/plain.mkv
ff -i cache/plain.mkv -c copy -bsf:v "setts=pts='if(eq(N,20),PREV_INPTS,if(between(N,40,44),PTS-8*DURATION,PTS))'" \
   -f matroska cache/bunched.mkv
rm cache/plain.mkv

# Decoders over the picture pool against the default allocator: odd sizes, frame
# threads with B-frames, high bit depths, 4:2:2, 4:4:4 with alpha, and a palette format
# the pool leaves to the default allocator; 20 pictures each.
mkdir -p buffers
tiny() { ff -f lavfi -i "testsrc2=size=96x54:rate=25" -t 0.8 "$@"; }
tiny -c:v libx264 -pix_fmt yuv420p -bf 2 -s 38x22 buffers/a.mp4
tiny -c:v libx265 -pix_fmt yuv420p10le -s 72x40 -x265-params log-level=error buffers/b.mkv
tiny -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -s 50x30 buffers/c.mov
tiny -c:v ffv1 -pix_fmt yuva444p -s 33x17 buffers/d.mkv
tiny -c:v png -pix_fmt pal8 -s 31x15 buffers/e.mkv

echo "$version" > .stamp
