#!/usr/bin/env bash
# Style and static checks over the whole tree: clang-format (a dry run with -Werror)
# and clang-tidy, with the repository's .clang-format and .clang-tidy. Exits 1 when
# either finds something, 2 on a usage mistake or a missing tool.
#
#   scripts/lint.sh [--format-only | --tidy-only] [--build DIR] [--windows DIR] [FILE ...]
#
# FILE limits the run to those files (paths from the repository root). clang-tidy
# reads compile_commands.json from DIR (default build-lint, configured as a Release
# tree when it is new; nothing is built) and from DIR-fuzz (a clang tree with the fuzz
# targets); --windows checks instead the Windows units of a configured cross build
# (scripts/build-windows.sh; scripts/test-windows.sh does so). MOX_JOBS=N caps the parallel jobs; clang-tidy results are cached
# per unit under MOX_TIDY_CACHE (default ~/.cache/mox/tidy).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

run_format=1
run_tidy=1
build=build-lint
windows=""
files=()
while (($#)); do
    case "$1" in
        --format-only) run_tidy=0 ;;
        --tidy-only) run_format=0 ;;
        --build) [[ $# -ge 2 ]] || usage; build=$2; shift ;;
        --windows) [[ $# -ge 2 ]] || usage; windows=$2; shift ;;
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
    # Configured only (nothing is built): the compile commands are what clang-tidy needs.
    # Run every time, so that a unit added since the last run is in the list.
    configure() {  # configure DIR [OPTIONS...]: the options apply when DIR is new
        local dir=$1
        shift
        if [[ -f "$dir/CMakeCache.txt" ]]; then
            cmake -S . -B "$dir" >/dev/null
        else
            cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
        fi
    }
    configure "$build"
    # The fuzz targets exist only in a clang tree with MOX_FUZZ; of it only the units the
    # Release tree lacks are checked.
    CC=clang CXX=clang++ configure "$build-fuzz" -DMOX_FUZZ=ON
    databases=(--build "$build" --build "$build-fuzz")
    known=(--known scripts/tidy-known.txt)
    if [[ -n "$windows" ]]; then
        # The cross build's commands, rewritten for clang: the units the Linux trees lack,
        # and enough others that every file with a Windows branch (_WIN32) is checked
        # once in that configuration. The Linux trees' own units are the Linux run's.
        [[ -f "$windows/compile_commands.json" ]] || { echo "lint: no $windows/compile_commands.json" >&2; exit 2; }
        python3 scripts/lint-cross-db.py "$windows/compile_commands.json" "$windows/tidy/compile_commands.json" "$tidy"
        databases=(--covered "$build" --covered "$build-fuzz" --build "$windows/tidy" --branches '\b_WIN32\b')
        known=(--known scripts/tidy-known-windows.txt)
    fi
    # Translation units only: the headers are checked through them (HeaderFilterRegex).
    # Each unit's result is cached (MOX_TIDY_CACHE, default ~/.cache/mox/tidy) until the
    # unit, a header it includes, its compile command, .clang-tidy or clang-tidy changes.
    # The findings in scripts/tidy-known.txt are reported as known, not as failures.
    if ! python3 scripts/lint-tidy.py --tidy "$tidy" "${databases[@]}" --jobs "$jobs" \
        "${known[@]}" ${files[@]+"${files[@]}"}; then
        status=1
    fi
fi

exit "$status"
