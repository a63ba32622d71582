#!/usr/bin/env bash
# The files of the mouse tests that ffmpeg makes: two tones, and a hand-made track with
# sound but no video. Made once per fixture directory (a lock keeps parallel runs apart)
# by the system that runs ctest, so the test programs need no ffmpeg command of their
# own (under Wine there is none).
set -euo pipefail
version=1
source "$(dirname "$0")/../support/fixture_dir.sh" "$1/mouse" "$version"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

ff -f lavfi -i sine=frequency=440:duration=0.5 -ac 2 tone.wav
ff -f lavfi -i sine=frequency=880:duration=0.4 -ac 2 tone880.wav
# A malformed event, and one whose time does not fit in 100 ns units, among good ones.
printf '%s\n' "1" "00:00:01,000 --> 00:00:01,500" "10 20 0 0 0 0 0" "" \
  "2" "00:00:01,500 --> 00:00:02,000" "not an event" "" \
  "3" "00:00:02,000 --> 00:00:02,500" "30 40 1 1 1 -5 -6" "" \
  "4" "2000000000:00:00,000 --> 2000000000:00:00,100" "50 60 1 0 1 0 0" "" > hostile.srt
ff -i hostile.srt -f lavfi -t 3 -i anullsrc=r=44100:cl=stereo -map 0 -map 1 \
   -c:s srt -c:a pcm_s16le -metadata:s:s:0 title=mox-mouse hostile.mkv
echo "$version" > .stamp
