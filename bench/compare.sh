#!/usr/bin/env bash
# The component against ffmpeg and a direct libav loop, in one run on the same files:
# a 1080p H.264 29.97 fps clip, a 720p 25 fps clip and a 60 s MP3, made with ffmpeg in a
# temporary folder. Prints frames per second, ratios, peak memory and seek latency; then
# the scrub patterns and sequential decoding on long-GOP files (1080p H.264 open GOP,
# 1080p and 4K 10-bit HEVC), and the export against ffmpeg.
# Last, the timeline bench (bench/timeline): thousands of clips from a few files, and a
# 2,000-clip edit saved as a document (bench/documents).
# usage: bench/compare.sh [BUILD_DIR] [timeline | documents | overlay] [--quick]   (default: build; a Release build)
#   timeline   only the timeline section; --quick its smoke set on small pictures
#   documents  only the saved-document section
#   overlay    only the overlay exports (bench/overlay: a logo and a ProRes 4444 overlay)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
only_timeline=0
only_documents=0
only_overlay=0
timeline_args=()
for arg in "$@"; do
  case $arg in
    timeline) only_timeline=1 ;;
    documents) only_documents=1 ;;
    overlay) only_overlay=1 ;;
    --quick) timeline_args+=(--quick) ;;
    *) build=$arg ;;
  esac
done
if [ -n "${MOX_TIMELINE_CACHE:-}" ]; then timeline_args+=(--cache "$MOX_TIMELINE_CACHE"); fi
read -r -a extra <<< "${MOX_TIMELINE_ARGS:-}"   # e.g. "--cases 2000x6 --offset 12"
timeline_args+=(${extra[@]+"${extra[@]}"})

# The timeline bench runs each case in processes of its own and sets the descriptor
# limit of the 2,000-clip cases itself; its media is made once into a cache folder.
run_timeline() {
  local bench=$build/bench/timeline/timeline_bench
  [ -x "$bench" ] || { echo "compare: $bench is missing: build first" >&2; exit 2; }
  echo
  echo "== timeline: N clips of L frames from K files (bench/timeline)"
  "$bench" ${timeline_args[@]+"${timeline_args[@]}"}
}
run_documents() {
  echo
  bash bench/documents/documents.sh "$build"
}
run_overlay() {
  echo
  bash bench/overlay/overlay.sh "$build"
}
if [ "$only_timeline" = 1 ]; then
  run_timeline
  exit 0
fi
if [ "$only_documents" = 1 ]; then
  run_documents
  exit 0
fi
if [ "$only_overlay" = 1 ]; then
  run_overlay
  exit 0
fi

moxhost=$build/tools/moxhost/moxhost
reader=$build/bench/reader/reader_bench
for f in "$moxhost" "$reader"; do [ -x "$f" ] || { echo "compare: $f is missing: build first" >&2; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOX_REGISTRY=$work/registry.db
"$moxhost" register >/dev/null
runs=${MOX_COMPARE_RUNS:-3}
preset=${MOX_COMPARE_PRESET:-medium}

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
echo "== making the files in $work"
ff -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
   -t 20 -c:v libx264 -preset veryfast -g 60 -bf 2 -pix_fmt yuv420p -c:a aac "$work/1080p.mp4"
ff -f lavfi -i "testsrc2=size=1280x720:rate=25" -t 20 -c:v libx264 -preset veryfast -g 50 -bf 2 -pix_fmt yuv420p \
   "$work/720p.mp4"
ff -f lavfi -i "anoisesrc=d=60:c=pink:r=44100:a=0.5" -ac 2 -c:a libmp3lame -b:a 192k "$work/60s.mp3"

measure_who=compare
# shellcheck source=bench/measure.sh
source bench/measure.sh
# best CMD...: the highest "N frames/s" figure moxhost bench prints over $runs runs.
best() {
  for _ in $(seq "$runs"); do "$@" | awk '{print $4}'; done | sort -g | tail -1
}
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.3f}')" "$1" "$2"; }
frames_of() { "$moxhost" probe "$1" | awk -F'\t' '$1 == "Source.kSource_TotalFrameCount" {print $3}'; }

for file in 1080p.mp4 720p.mp4; do
  path=$work/$file
  frames=$(frames_of "$path")
  echo
  echo "== $file ($frames frames)"
  # In-process figures: the component's render loop and the direct libav loop.
  mox=$(best "$moxhost" bench "$path" --video)
  seek=$("$moxhost" bench "$path" --seek --count 100)
  direct=$("$reader" "$path")
  direct_fps=$(echo "$direct" | awk '/^sequential/ {print $5}')
  reader_fps=$(echo "$direct" | awk '/^sequential/ {print $8}')
  direct_seek=$(echo "$direct" | awk '/^random/ {print $4}')
  echo "sequential decode to BGRA, in process: component $mox fps, direct libav loop $direct_fps fps," \
       "ratio $(ratio "$mox" "$direct_fps") (goal >= 0.95); the reader alone $reader_fps fps"
  echo "random seek to an exact frame: component $(echo "$seek" | sed 's/^seek: //'); direct loop $direct_seek ms mean"
  # Whole processes: start-up, opening and decoding all frames.
  read -r mox_wall mox_peak < <(measure "$moxhost" bench "$path" --video)
  read -r ff_wall ff_peak < <(measure ffmpeg -nostdin -v error -i "$path" -map 0:v:0 -pix_fmt bgra -f null -)
  echo "whole process, all frames: component $(ratio "$frames" "$mox_wall") fps ($mox_peak KiB peak)," \
       "ffmpeg -f null $(ratio "$frames" "$ff_wall") fps ($ff_peak KiB peak), speed ratio $(ratio "$ff_wall" "$mox_wall")," \
       "memory ratio $(ratio "$mox_peak" "$ff_peak")"
done

echo
echo "== 60s.mp3"
audio=$(best "$moxhost" bench "$work/60s.mp3" --audio)
aframes=$(frames_of "$work/60s.mp3")
read -r mox_wall mox_peak < <(measure "$moxhost" bench "$work/60s.mp3" --audio)
read -r ff_wall ff_peak < <(measure ffmpeg -nostdin -v error -i "$work/60s.mp3" -ar 44100 -ac 2 -f s16le -y /dev/null)
echo "audio render: $audio frames/s in process; whole process $(ratio "$aframes" "$mox_wall") frames/s ($mox_peak KiB)," \
     "ffmpeg to s16le $(ratio "$aframes" "$ff_wall") frames/s ($ff_peak KiB), speed ratio $(ratio "$ff_wall" "$mox_wall")"

echo
echo "== long-GOP files: scrubbing through the video render (ms per frame) and sequential decode"
# 23.976 fps, a keyframe every 60 frames, open GOPs with three B-frames: the files an
# editor's user steps through.
gop="keyint=60:min-keyint=60"
ff -f lavfi -i "testsrc2=size=1920x1080:rate=24000/1001" -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 20 \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -x264-params "$gop:open-gop=1:bframes=3" -c:a aac -ac 2 "$work/h264-1080p.mp4"
ff -f lavfi -i "testsrc2=size=1920x1080:rate=24000/1001" -t 10 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le \
   -x265-params "$gop:log-level=error" "$work/hevc10-1080p.mp4"
ff -f lavfi -i "testsrc2=size=3840x2160:rate=24000/1001" -t 5 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le \
   -x265-params "$gop:log-level=error" "$work/hevc10-4k.mp4"
# Each pattern in a process of its own: what one pattern decoded must not help the next.
for file in h264-1080p.mp4 hevc10-1080p.mp4; do
  echo "-- $file: scrub patterns, each from a fresh process"
  declare -A mean=()
  for pattern in forward step-back random-jump same-frame reverse-play reverse-in-time; do
    line=$("$moxhost" bench "$work/$file" --scrub --pattern "$pattern")
    echo "$line"
    mean[$pattern]=$(echo "$line" | awk '{print $6}')
  done
  echo "ratio step-back/forward $(ratio "${mean[step-back]}" "${mean[forward]}") (without the hint)," \
       "same-frame/random-jump $(ratio "${mean[same-frame]}" "${mean[random-jump]}") (goal <= 0.05)," \
       "reverse-play/forward $(ratio "${mean[reverse-play]}" "${mean[forward]}") (30 steps back with" \
       "kRender_BackplayEnable 1; goal <= 3)"
done
for file in h264-1080p.mp4 hevc10-1080p.mp4 hevc10-4k.mp4; do
  path=$work/$file
  frames=$(frames_of "$path")
  mox=$(best "$moxhost" bench "$path" --video)
  direct_fps=$("$reader" "$path" 2>/dev/null | awk '/^sequential/ {print $5}')
  read -r mox_wall mox_peak < <(measure "$moxhost" bench "$path" --video)
  read -r ff_wall ff_peak < <(measure ffmpeg -nostdin -v error -i "$path" -map 0:v:0 -pix_fmt bgra -f null -)
  echo "-- $file ($frames frames): in process component $mox fps, direct libav loop $direct_fps fps," \
       "ratio $(ratio "$mox" "$direct_fps") (goal >= 1.10); whole process $(ratio "$frames" "$mox_wall") fps" \
       "($mox_peak KiB) against ffmpeg -pix_fmt bgra -f null $(ratio "$frames" "$ff_wall") fps ($ff_peak KiB)," \
       "ratio $(ratio "$ff_wall" "$mox_wall") (goal >= 1.0)"
done

echo
echo "== export of one clip (1080p, libx264 -preset $preset, AAC)"
read -r mox_wall mox_peak < <(measure "$moxhost" export "$work/1080p.mp4" --out "$work/mox.mp4" --quiet)
read -r ff_wall ff_peak < <(measure ffmpeg -nostdin -v error -y -i "$work/1080p.mp4" -c:v libx264 -preset "$preset" \
                                    -c:a aac "$work/ff.mp4")
frames=$(frames_of "$work/1080p.mp4")
echo "component $(ratio "$frames" "$mox_wall") fps ($mox_peak KiB), ffmpeg $(ratio "$frames" "$ff_wall") fps" \
     "($ff_peak KiB), speed ratio $(ratio "$ff_wall" "$mox_wall") (goal >= 0.95)"

echo
echo "== timeline previews (filmstrip, waveform peaks) on 10-minute files"
bash bench/preview/compare_preview.sh "$build"

run_timeline
run_documents
run_overlay
