#!/usr/bin/env bash
# Style and static checks over the whole tree: clang-format (a dry run with -Werror)
# and clang-tidy, with the repository's .clang-format and .clang-tidy. Exits 1 when
# either finds something, 2 on a usage mistake or a missing tool.
#
#   scripts/lint.sh [--format-only | --tidy-only] [--build DIR] [FILE ...]
#
# FILE limits the run to those files (paths from the repository root). clang-tidy
# reads compile_commands.json from DIR (default build-lint, configured as a Release
# tree when it has none yet). MOX_JOBS=N caps the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

run_format=1
run_tidy=1
build=build-lint
files=()
while (($#)); do
    case "$1" in
        --format-only) run_tidy=0 ;;
        --tidy-only) run_format=0 ;;
        --build) [[ $# -ge 2 ]] || usage; build=$2; shift ;;
        -h | --help) usage ;;
        -*) echo "lint: unknown option $1" >&2; usage ;;
        *) files+=("$1") ;;
    esac
    shift
done
jobs=${MOX_JOBS:-$(nproc)}

# Debian 12 ships clang-format-14 and clang-tidy-14 (packages clang-format, clang-tidy).
tool() {
    local name
    for name in "$1-14" "$1"; do
        if command -v "$name" >/dev/null; then
            echo "$name"
            return
        fi
    done
    echo "lint: $1 is not installed (Debian package $1)" >&2
    exit 2
}

# The project's own C and C++ files; nothing generated, nothing under a build tree.
sources() {
    if ((${#files[@]})); then
        printf '%s\n' "${files[@]}"
    else
        git ls-files -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' '*.inc'
    fi
}

status=0
LINT_LOGS=$(mktemp -d)
export LINT_LOGS
trap 'rm -rf "$LINT_LOGS"' EXIT

if ((run_format)); then
    format=$(tool clang-format)
    echo "== $format"
    # One line per place to change (the excerpts clang-format adds are left out);
    # `clang-format -i FILE` applies the style.
    # Each batch writes its own log, so that parallel output does not interleave.
    sources | xargs -r -P "$jobs" -n 16 sh -c \
        '"$0" --dry-run -Werror --style=file "$@" >"$(mktemp "$LINT_LOGS/format.XXXXXX")" 2>&1 || true' "$format"
    out=$(cat "$LINT_LOGS"/format.* 2>/dev/null | grep -E '^[^ ].*: (error|warning): ' | sort -u | sort -t: -k1,1 -k2,2n -k3,3n || true)
    if [[ -n "$out" ]]; then
        echo "$out"
        echo "clang-format: $(echo "$out" | wc -l) places in $(echo "$out" | cut -d: -f1 | sort -u | wc -l) files"
        status=1
    fi
fi

if ((run_tidy)); then
    tidy=$(tool clang-tidy)
    echo "== $tidy"
    if [[ ! -f "$build/compile_commands.json" ]]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    fi
    # Translation units only: the headers are checked through them (HeaderFilterRegex).
    units=$(python3 - "$build/compile_commands.json" <<'EOF'
import json, os, sys
root = os.getcwd() + os.sep
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root):
        print(path[len(root):])
EOF
)
    if ((${#files[@]})); then
        units=$(printf '%s\n' "${files[@]}" | grep -Fxf <(echo "$units") || true)
    fi
    logs=$LINT_LOGS/tidy
    mkdir -p "$logs"
    # Each unit writes its own log, so that parallel output does not interleave.
    if ! echo "$units" | sort -u | grep . | xargs -r -P "$jobs" -I{} sh -c \
        '"$0" -p "$1" --quiet --warnings-as-errors="*" "$2" >"$3/$(echo "$2" | tr / _).log" 2>&1' \
        "$tidy" "$build" {} "$logs"; then
        status=1
    fi
    # A header seen by several units reports the same finding once.
    found=$(cat "$logs"/*.log 2>/dev/null | grep -E '(warning|error): ' | sed "s|^$PWD/||" | sort -u || true)
    if [[ -n "$found" ]]; then
        echo "$found"
        echo "clang-tidy: $(echo "$found" | wc -l) findings"
    fi
fi

exit "$status"
