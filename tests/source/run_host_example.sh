#!/usr/bin/env bash
# Registers the component in a private hive, lets the host example write frame 100 of a
# fixture as PNG, and compares it with ffmpeg's own frame 100 (PSNR of at least 40 dB).
set -euo pipefail
moxhost=$1 module=$2 example=$3 media=$4
# A cross build's programs run through the emulator the build names (Wine).
run=(${MOX_EMULATOR:+"$MOX_EMULATOR"})
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOX_REGISTRY="$work/registry.db"
"${run[@]}" "$moxhost" register "$module" >/dev/null
"${run[@]}" "$example" "$media/h264.mp4" 100 "$work/frame100.png"
ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/frame100.png" -f rawvideo -pix_fmt bgra "$work/frame100.bgra"
python3 - "$work/frame100.bgra" "$media/h264.mp4.bgra" <<'PY'
import math, sys
ours = open(sys.argv[1], "rb").read()
size = 128 * 96 * 4
ref = open(sys.argv[2], "rb").read()[100 * size:101 * size]
assert len(ours) == size, "the PNG is %d bytes of BGRA, not %d" % (len(ours), size)
se = sum((ours[i] - ref[i]) ** 2 for i in range(size) if i % 4 != 3)
mse = se / (size * 3 / 4)
psnr = 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)
print("frame 100: PSNR %.2f dB" % psnr)
sys.exit(0 if psnr >= 40 else 1)
PY
