#!/usr/bin/env bash
# The Windows suite: builds with scripts/build-windows.sh, then runs the ctest suite of
# that build under Wine, in the project's private prefix with one wineserver kept alive
# for the whole run (started before ctest, stopped after).
#   scripts/test-windows.sh [BUILD_DIR] [CTEST ARGS...]     (default build-windows/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
shift || true
jobs=${MOX_JOBS:-4}
bash scripts/build-windows.sh "$build"
export WINEPREFIX=${MOX_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/mox/wine-prefix}
export MOX_WINEPREFIX=$WINEPREFIX
scripts/wine.sh cmd /c exit 0  # makes the prefix on first use
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE fuzz --timeout 300 "$@"
