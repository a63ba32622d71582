#!/usr/bin/env bash
# Generates the source timeline's own fixtures (beside the media reader's) with the
# ffmpeg command, once per fixture directory.
set -euo pipefail
out="$1/source"
version=1
mkdir -p "$out"
exec 9>"$out/.lock"
flock 9
if [ "$(cat "$out/.stamp" 2>/dev/null)" = "$version" ]; then exit 0; fi
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# Sound only, exactly 10 s.
ff -f lavfi -i "anoisesrc=d=10:c=white:r=44100:a=0.3" -ac 2 -c:a pcm_s16le tone10.wav
echo "$version" > .stamp
