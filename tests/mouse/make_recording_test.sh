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
ls "$dir" | grep -q 'part' && fail "temporary file left"

# Two runs at once never share a partial file: a partial name already taken (here by a
# directory another run could be writing into) does not stop this run.
mkdir "$dir/busy.mkv.part"
"${run[@]}" "$moxhost" make-recording "$dir/busy.mkv" > /dev/null 2>&1 || fail "a taken partial name made the run fail"
[ -s "$dir/busy.mkv" ] || fail "no recording written beside a taken partial name"
[ -d "$dir/busy.mkv.part" ] || fail "the other run's partial file was touched"
# The finished file has the mode any new file gets (0666 less the umask), not the
# private mode of its partial name.
if [ -z "${MOX_EMULATOR:-}" ]; then
  (umask 022; "$moxhost" make-recording "$dir/mode.mkv" > /dev/null 2>&1) || fail "make-recording under umask 022"
  [ "$(stat -c %a "$dir/mode.mkv")" = 644 ] || fail "a recording is $(stat -c %a "$dir/mode.mkv"), not 644 under umask 022"
fi
"${run[@]}" "$moxhost" make-recording "$dir/twice.mkv" > /dev/null 2>&1 & first=$!
"${run[@]}" "$moxhost" make-recording "$dir/twice.mkv" > /dev/null 2>&1 || fail "the second of two runs at once failed"
wait $first || fail "the first of two runs at once failed"
ffprobe -v error "$dir/twice.mkv" > /dev/null 2>&1 || ! command -v ffprobe > /dev/null || fail "two runs at once left a broken file"
ls "$dir" | grep -q 'twice.mkv.part' && fail "temporary file left by two runs"
if command -v ffprobe > /dev/null; then
  tracks=$(ffprobe -v error -show_entries stream=codec_type:stream_tags=handler_name -of csv=p=0 "$dir/rec.mp4")
  echo "$tracks" | grep -q 'subtitle,mox-mouse' || fail "no mouse track: $tracks"
  echo "$tracks" | grep -q '^video' || fail "no video: $tracks"
fi

"${run[@]}" "$moxhost" make-recording > /dev/null 2>&1; [ $? -eq 2 ] || fail "no argument should be a usage error"
"${run[@]}" "$moxhost" make-recording --frames 3 "$dir/x.mkv" > /dev/null 2>&1; [ $? -eq 2 ] || fail "unknown option should be a usage error"
"${run[@]}" "$moxhost" make-recording "$dir/missing/dir/rec.mkv" > /dev/null 2> "$dir/err.txt"; [ $? -eq 1 ] || fail "unwritable path should fail"
grep -q 'make-recording' "$dir/err.txt" || fail "no message: $(cat "$dir/err.txt")"
[ -z "$(ls "$dir"/missing/dir 2>/dev/null)" ] || fail "temporary file left"
echo ok
