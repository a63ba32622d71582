#!/usr/bin/env bash
# Timeline previews against their slow ways and against ffmpeg, in one run on the same
# files made here: a filmstrip of 100 thumbnails (height 90) across a 10-minute 1080p
# H.264 file with 2-second GOPs, against rendering the same 100 frames exactly and
# against ffmpeg -skip_frame nokey making the same strip; the peaks of a 10-minute stereo
# AAC file against ffmpeg decoding its sound to raw samples.
# usage: bench/preview/compare_preview.sh [BUILD_DIR]   (default: build; a Release build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
moxhost=$build/tools/moxhost/moxhost
[ -x "$moxhost" ] || { echo "compare_preview: $moxhost is missing: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOX_REGISTRY=$work/registry.db
"$moxhost" register >/dev/null
runs=${MOX_COMPARE_RUNS:-5}

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
echo "== making the 10-minute files in $work"
# One minute encoded, then copied ten times over (stream copy keeps the 2 s GOPs).
ff -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 60 -c:v libx264 -preset veryfast -g 50 -keyint_min 50 \
   -sc_threshold 0 -bf 2 -pix_fmt yuv420p "$work/1min.mp4"
ff -stream_loop 9 -i "$work/1min.mp4" -c copy "$work/10min.mp4"
ff -f lavfi -i "anoisesrc=d=600:c=pink:r=44100:a=0.5" -ac 2 -c:a aac -b:a 160k "$work/10min.m4a"

# paired A... -- B...: $runs rounds of both commands (their order alternating, so that a
# shared machine's load falls on both alike); prints the median wall seconds of each and
# the median of the rounds' ratios A / B.
paired() {
  python3 - "$runs" "$@" <<'PY'
import statistics, subprocess, sys, time
runs, args = int(sys.argv[1]), sys.argv[2:]
split = args.index("--")
cmds = [args[:split], args[split + 1:]]
def wall(cmd):
    t = time.monotonic()
    if subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        sys.exit(f"compare_preview: {' '.join(cmd)} failed")
    return time.monotonic() - t
walls = [[], []]
for r in range(runs):
    for k in ((0, 1) if r % 2 == 0 else (1, 0)):
        walls[k].append(wall(cmds[k]))
ratios = [a / b for a, b in zip(*walls)]
print(f"{statistics.median(walls[0]):.3f} {statistics.median(walls[1]):.3f} {statistics.median(ratios):.3f}")
PY
}

video=$work/10min.mp4
frames=$("$moxhost" probe "$video" | awk -F'\t' '$1 == "Source.kSource_TotalFrameCount" {print $3}')
step=$((frames / 100))
echo
echo "== filmstrip: 100 thumbnails, height 90, across $video ($frames frames)"
mkdir -p "$work/exact"
read -r strip exact exact_ratio < <(paired "$moxhost" filmstrip "$video" --count 100 --height 90 --out "$work/strip.png" -- \
    "$moxhost" frames "$video" --out "$work/exact" --start 0 --count 100 --step "$step" --size 160x90)
# ffmpeg's fastest one-command way to the same strip: keyframes only, one every 6 s
# (the strip's spacing), scaled and tiled into one PNG.
read -r strip2 nokey nokey_ratio < <(paired "$moxhost" filmstrip "$video" --count 100 --height 90 --out "$work/strip.png" -- \
    ffmpeg -nostdin -v error -y -skip_frame nokey -i "$video" \
    -vf "select='isnan(prev_selected_t)+gte(t-prev_selected_t\,5.9)',scale=160:90,tile=100x1" \
    -fps_mode passthrough -frames:v 1 "$work/ffstrip.png")
echo "filmstrip $strip s against the same 100 frames rendered exactly (moxhost frames --size 160x90) $exact s:" \
     "ratio $exact_ratio (goal <= 0.1)"
echo "filmstrip $strip2 s against ffmpeg -skip_frame nokey making the strip $nokey s: ratio $nokey_ratio (goal <= 1.0)"

sound=$work/10min.m4a
echo
echo "== peaks: 1000 buckets of $sound"
read -r peaks decode peaks_ratio < <(paired "$moxhost" waveform "$sound" --buckets 1000 --json -- \
    ffmpeg -nostdin -v error -y -i "$sound" -ar 44100 -ac 2 -f s16le /dev/null)
echo "waveform $peaks s against ffmpeg decoding to s16le $decode s: ratio $peaks_ratio (goal <= 1.0)"
