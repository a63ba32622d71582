#!/usr/bin/env bash
# Runs one of the Windows programs of the build under the project's Wine prefix:
#   scripts/wine.sh build-windows/bin/moxhost.exe framemd5 FILE
# The prefix is private to the project ($MOX_WINEPREFIX, else
# $XDG_CACHE_HOME/mox/wine-prefix); it is made on first use. Wine's own messages are
# off unless WINEDEBUG says otherwise. The program's exit code is this script's.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: scripts/wine.sh PROGRAM [ARGS...]" >&2
  exit 2
fi
export WINEPREFIX=${MOX_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/mox/wine-prefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko installer dialogs, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

if [ ! -f "$WINEPREFIX/.mox-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9  # several programs may start at once (ctest -j)
    if [ ! -f "$WINEPREFIX/.mox-ready" ]; then
      "$wine" wineboot.exe --init >/dev/null 2>&1 || true
      touch "$WINEPREFIX/.mox-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
