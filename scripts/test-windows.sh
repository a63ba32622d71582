#!/usr/bin/env bash
# The Windows suite: builds with scripts/build-windows.sh, checks the Windows units with
# clang-tidy (scripts/lint.sh --windows), then runs the ctest suite of
# that build under Wine, in the project's private prefix with one wineserver kept alive
# for the whole run (started before ctest, stopped after). The suite holds the installed-
# package test too: a MinGW-built host against `cmake --install` output, run under Wine,
# finding the component through the registry and through MOX_MODULE_PATH.
#   scripts/test-windows.sh [BUILD_DIR] [CTEST ARGS...]     (default build-windows/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
shift || true
jobs=${MOX_JOBS:-4}
bash scripts/build-windows.sh "$build"
# clang-tidy over what only the Windows build compiles and every file with a Windows
# branch, from the cross build's compile commands (the Linux units are scripts/test.sh's).
MOX_JOBS=$jobs bash scripts/lint.sh --tidy-only --windows "$build"
export WINEPREFIX=${MOX_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/mox/wine-prefix}
export MOX_WINEPREFIX=$WINEPREFIX
# Debian's wine64 alone keeps the server under /usr/lib/wine; the wine package adds it to PATH.
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# The persistent server first: it fails (exit 2) only when one already serves the prefix,
# and that one is used as it is.
mkdir -p "$WINEPREFIX"
# One suite at a time in the prefix: a run that ends stops the wineserver, and with it
# the programs another run still has under it.
exec 8>"$WINEPREFIX.suite.lock"
if ! flock -n 8; then
  echo "test-windows: waiting for the other Windows suite in $WINEPREFIX"
  flock 8
fi
# (fd 8 is closed for every program started here, so only this script holds the lock.)
"$wineserver" -p 8>&- || [ $? -eq 2 ]
trap '"$wineserver" -k 2>/dev/null 8>&- || true' EXIT
scripts/wine.sh cmd /c exit 0 8>&-  # makes the prefix on first use
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE fuzz --timeout 300 "$@" 8>&-
