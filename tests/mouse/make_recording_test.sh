#!/usr/bin/env bash
# moxhost make-recording: writes a playable recording with its mouse track, refuses bad
# usage with exit code 2, and leaves no partial file behind on failure.
set -u
moxhost="$1"
# A cross build's programs run through the emulator the build names (Wine).
run=(${MOX_EMULATOR:+"$MOX_EMULATOR"})
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"${run[@]}" "$moxhost" make-recording "$dir/rec.mp4" > "$dir/out.txt" || fail "make-recording exited $?"
[ -s "$dir/rec.mp4" ] || fail "no recording written"
[ ! -e "$dir/rec.mp4.part" ] || fail "temporary file left"
if command -v ffprobe > /dev/null; then
  tracks=$(ffprobe -v error -show_entries stream=codec_type:stream_tags=handler_name -of csv=p=0 "$dir/rec.mp4")
  echo "$tracks" | grep -q 'subtitle,mox-mouse' || fail "no mouse track: $tracks"
  echo "$tracks" | grep -q '^video' || fail "no video: $tracks"
fi

"${run[@]}" "$moxhost" make-recording > /dev/null 2>&1; [ $? -eq 2 ] || fail "no argument should be a usage error"
"${run[@]}" "$moxhost" make-recording --frames 3 "$dir/x.mkv" > /dev/null 2>&1; [ $? -eq 2 ] || fail "unknown option should be a usage error"
"${run[@]}" "$moxhost" make-recording "$dir/missing/dir/rec.mkv" > /dev/null 2> "$dir/err.txt"; [ $? -eq 1 ] || fail "unwritable path should fail"
grep -q 'make-recording' "$dir/err.txt" || fail "no message: $(cat "$dir/err.txt")"
[ ! -e "$dir/missing/dir/rec.mkv.part" ] || fail "temporary file left"
echo ok
