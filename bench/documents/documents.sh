#!/usr/bin/env bash
# A long edit as a saved document: 2,000 clips (2,000 inputs over 24 small files, given as
# an --inputs list), saved with `moxhost save`. Times, as whole processes (median of
# several runs), loading the document (`moxhost save project.xml --out again.xml`: load,
# build, write back; no command only loads), exporting it, and exporting the same inputs
# from the list; and reading the same edit as an interchange timeline (.otio).
# Goals: the document loads in under 1 s; it exports as fast as the list does.
# usage: bench/documents/documents.sh [BUILD_DIR]   (default: build; a Release build)
#   MOX_DOCUMENTS_RUNS (default 5) runs per figure, MOX_DOCUMENTS_CLIPS (default 2000) clips.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
moxhost=$build/tools/moxhost/moxhost
[ -x "$moxhost" ] || { echo "documents: $moxhost is missing: build first" >&2; exit 2; }
moxhost=$(cd "$(dirname "$moxhost")" && pwd)/moxhost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOX_REGISTRY=$work/registry.db
"$moxhost" register >/dev/null
runs=${MOX_DOCUMENTS_RUNS:-5}
clips=${MOX_DOCUMENTS_CLIPS:-2000}
files=24
frames_per_clip=3

echo "== making $files files and an edit of $clips clips in $work"
for i in $(seq 0 $((files - 1))); do
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=320x180:rate=30,hue=h=$((i * 15))" -f lavfi -i "sine=frequency=$((300 + i * 20))" \
    -t 2 -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac -shortest "$work/f$i.mp4"
done
python3 - "$work" "$clips" "$files" "$frames_per_clip" <<'PY'
import json, sys
work, clips, files, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
# Clip n plays frames [in, in + length) of file n % files, one after another on level 1.
picks = [(n % files, (n * 7) % (60 - length)) for n in range(clips)]
with open(f"{work}/edit.txt", "w") as out:
    out.write(f"# {clips} clips of {length} frames\n")
    for f, first in picks:
        out.write(f"f{f}.mp4~{first}~{first + length}\n")
def rt(v): return {"OTIO_SCHEMA": "RationalTime.1", "rate": 30.0, "value": v}
def clip(n, f, first):
    return {"OTIO_SCHEMA": "Clip.2", "name": f"clip{n}", "source_range":
            {"OTIO_SCHEMA": "TimeRange.1", "start_time": rt(first), "duration": rt(length)},
            "media_references": {"DEFAULT_MEDIA": {"OTIO_SCHEMA": "ExternalReference.1", "target_url": f"f{f}.mp4",
                                                   "available_range": None}},
            "active_media_reference_key": "DEFAULT_MEDIA"}
track = {"OTIO_SCHEMA": "Track.1", "name": "V1", "kind": "Video",
         "children": [clip(n, f, first) for n, (f, first) in enumerate(picks)]}
json.dump({"OTIO_SCHEMA": "Timeline.1", "name": "bench", "global_start_time": None,
           "tracks": {"OTIO_SCHEMA": "Stack.1", "name": "", "children": [track]}}, open(f"{work}/edit.otio", "w"))
PY
"$moxhost" save --inputs "$work/edit.txt" --out "$work/project.xml" --quiet
echo "document: $(wc -c < "$work/project.xml") bytes, $((clips * frames_per_clip)) frames"

measure_who=documents
# shellcheck source=bench/measure.sh
source bench/measure.sh
# seconds CMD...: the median wall seconds alone (the run stops when CMD fails).
seconds() {
  local out
  out=$(measure "$@") || return 1
  echo "${out%% *}"
}
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

echo
echo "== seconds, median of $runs runs (whole process)"
load=$(seconds "$moxhost" save "$work/project.xml" --out "$work/again.xml" --quiet)
build_list=$(seconds "$moxhost" save --inputs "$work/edit.txt" --out "$work/from-list.xml" --quiet)
read_otio=$(seconds "$moxhost" save "$work/edit.otio" --out "$work/from-otio.xml" --quiet)
export_doc=$(seconds "$moxhost" export "$work/project.xml" --out "$work/doc.mp4" --quiet)
export_list=$(seconds "$moxhost" export --inputs "$work/edit.txt" --out "$work/list.mp4" --quiet)
export_otio=$(seconds "$moxhost" export "$work/edit.otio" --out "$work/otio.mp4" --quiet)
printf '%-46s %8s\n' "load the document (save project.xml again)" "$load"
printf '%-46s %8s\n' "build from the list (save --inputs)" "$build_list"
printf '%-46s %8s\n' "read the .otio (save edit.otio)" "$read_otio"
printf '%-46s %8s\n' "export the document" "$export_doc"
printf '%-46s %8s\n' "export the list" "$export_list"
printf '%-46s %8s\n' "export the .otio" "$export_otio"
echo
echo "document load: $load s (goal: under 1 s)"
echo "export, document / list: $(ratio "$export_doc" "$export_list") (goal: 1.00 or less)"
echo "export, .otio / list: $(ratio "$export_otio" "$export_list")"
