#!/usr/bin/env bash
# Overlays at ffmpeg's cost: `moxhost export` of a 1080p base video (libx264 at the export's
# settings: preset medium, CRF 23, no tune, automatic threads; AAC 160 kb/s) (a) alone,
# (b) under a 1080p PNG still with alpha, (c) under a 1080p ProRes 4444 overlay with alpha,
# against ffmpeg encoding the base alone and `[0][1]overlay` of the same files with the same
# libx264 settings, as whole processes (median wall time of several runs, largest peak
# memory). Prints each figure and the goals:
#   logo export <= 1.15 x the export without it;
#   ProRes overlay export / export alone <= 1.1 x ffmpeg's own ratio of the same two;
#   export alone >= 0.93 x ffmpeg's speed, outputs within 0.1 dB PSNR (ffmpeg's psnr
#   filter, each against the base) of each other. The component hands BGRA pictures, so
#   the export's pictures went through RGB and back: the PSNR goal is judged against ffmpeg
#   encoding the same round trip (format=bgra before the encoder), and the gap to ffmpeg's
#   direct encode is printed beside it.
# The goals are judged on 15 cores or more; on fewer the figures are reported only.
# usage: bench/overlay/overlay.sh [BUILD_DIR]   (default: build; a Release build)
#   MOX_OVERLAY_RUNS (default 5) runs per figure, MOX_OVERLAY_SECONDS (default 10) the length.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
moxhost=$build/tools/moxhost/moxhost
[ -x "$moxhost" ] || { echo "overlay: $moxhost is missing: build first" >&2; exit 2; }
moxhost=$(cd "$(dirname "$moxhost")" && pwd)/moxhost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOX_REGISTRY=$work/registry.db
"$moxhost" register >/dev/null
runs=${MOX_OVERLAY_RUNS:-5}
seconds=${MOX_OVERLAY_SECONDS:-10}
cores=$(nproc)
x264=(-c:v libx264 -preset medium -crf 23 -threads 0 -pix_fmt yuv420p -c:a aac -b:a 160k -ar 44100 -ac 2)

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
echo "== making the files in $work ($seconds s at 1080p, 30 fps)"
ff -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
   -t "$seconds" -c:v libx264 -preset veryfast -g 60 -bf 2 -pix_fmt yuv420p -c:a aac -ac 2 "$work/base.mp4"
# The logo: transparent but for an opaque white box at the top right and a half-transparent
# red band over the lower third.
box='between(X,1300,1800)*between(Y,80,360)'
band='gt(Y,760)'
ff -f lavfi -i "color=black:size=1920x1080,format=rgba" -frames:v 1 \
   -vf "geq=r='255*($box+$band)':g='255*$box':b='255*$box':a='if($box,255,if($band,128,0))'" "$work/logo.png"
# The ProRes overlay: a moving picture under the logo's alpha.
ff -f lavfi -i "testsrc2=size=1920x1080:rate=30" -loop 1 -i "$work/logo.png" -t "$seconds" \
   -filter_complex "[1]alphaextract[a];[0][a]alphamerge,format=yuva444p10le" \
   -c:v prores_ks -profile:v 4444 "$work/overlay.mov"

measure_who=overlay
# shellcheck source=bench/measure.sh
source bench/measure.sh
calc() { python3 -c "print(f'{$1:.3f}')"; }
# psnr A B: ffmpeg's average PSNR (dB) of A's pictures against B's.
psnr() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}
verdict() {  # verdict OK-EXPRESSION
  if [ "$cores" -lt 15 ]; then echo "reported only ($cores cores)"
  elif python3 -c "import sys; sys.exit(0 if $1 else 1)"; then echo "met"
  else echo "NOT MET"; fi
}
mox() { measure "$moxhost" export "$@" --quiet; }

echo "== moxhost export (libx264 -preset medium -crf 23, AAC), $runs runs each, $cores cores"
read -r mox_base mox_base_kib < <(mox "$work/base.mp4" --out "$work/mox-base.mp4")
read -r mox_logo mox_logo_kib < <(mox "$work/base.mp4" "$work/logo.png@0:2~0~${seconds}s" --out "$work/mox-logo.mp4")
read -r mox_prores mox_prores_kib < <(mox "$work/base.mp4" "$work/overlay.mov@0:2" --out "$work/mox-prores.mp4")
# The same ProRes export with the reader's decoder budget out of the way (a 1080p H.264 and
# a 1080p ProRes 4444 decoder together pass the default: see the reader pool in README.md).
read -r mox_roomy _ < <(MOX_READER_DECODER_BYTES=8589934592 mox "$work/base.mp4" "$work/overlay.mov@0:2" \
                        --out "$work/mox-roomy.mp4")
echo "alone $mox_base s ($mox_base_kib KiB), under the logo $mox_logo s ($mox_logo_kib KiB)," \
     "under the ProRes overlay $mox_prores s ($mox_prores_kib KiB; $mox_roomy s with MOX_READER_DECODER_BYTES=8 GiB)"

echo "== ffmpeg (the same libx264 and AAC settings)"
read -r ff_base ff_base_kib < <(measure ffmpeg -nostdin -v error -y -i "$work/base.mp4" "${x264[@]}" "$work/ff-base.mp4")
ff -i "$work/base.mp4" -vf "scale=in_color_matrix=bt709,format=bgra,scale=out_color_matrix=bt709,format=yuv420p" \
   "${x264[@]}" "$work/ff-rgb.mp4"
read -r ff_logo ff_logo_kib < <(measure ffmpeg -nostdin -v error -y -i "$work/base.mp4" -i "$work/logo.png" \
  -filter_complex "[0][1]overlay" "${x264[@]}" "$work/ff-logo.mp4")
read -r ff_prores ff_prores_kib < <(measure ffmpeg -nostdin -v error -y -i "$work/base.mp4" -i "$work/overlay.mov" \
  -filter_complex "[0][1]overlay" "${x264[@]}" "$work/ff-prores.mp4")
echo "alone $ff_base s ($ff_base_kib KiB), under the logo $ff_logo s ($ff_logo_kib KiB)," \
     "under the ProRes overlay $ff_prores s ($ff_prores_kib KiB)"

echo "== goals"
logo_ratio=$(calc "$mox_logo / $mox_base")
echo "logo export / export alone: $logo_ratio (goal <= 1.15; ffmpeg's $(calc "$ff_logo / $ff_base")):" \
     "$(verdict "$logo_ratio <= 1.15")"
mox_ratio=$(calc "$mox_prores / $mox_base")
ff_ratio=$(calc "$ff_prores / $ff_base")
relative=$(calc "$mox_ratio / $ff_ratio")
echo "ProRes overlay export / export alone: $mox_ratio, ffmpeg's $ff_ratio, relative $relative (goal <= 1.1):" \
     "$(verdict "$relative <= 1.1")"
speed=$(calc "$ff_base / $mox_base")
mox_db=$(psnr "$work/mox-base.mp4" "$work/base.mp4")
ff_db=$(psnr "$work/ff-base.mp4" "$work/base.mp4")
rgb_db=$(psnr "$work/ff-rgb.mp4" "$work/base.mp4")
gap=$(calc "abs($mox_db - $rgb_db)")
echo "export alone: speed $speed x ffmpeg's (goal >= 0.93); PSNR against the base $mox_db dB, ffmpeg's through" \
     "BGRA $rgb_db dB, $gap dB apart (goal <= 0.1; ffmpeg's direct encode $ff_db dB):" \
     "$(verdict "$speed >= 0.93 and $gap <= 0.1")"
# How close the two compositions are (the overlay filter blends in 4:2:0, moxhost in BGRA).
echo "moxhost's overlays against ffmpeg's: logo $(psnr "$work/mox-logo.mp4" "$work/ff-logo.mp4") dB," \
     "ProRes $(psnr "$work/mox-prores.mp4" "$work/ff-prores.mp4") dB"
