#!/bin/sh
# moxhost register / classes / unregister on a private hive, and its exit codes.
set -u
moxhost=$1
# A cross build's program runs through the emulator the build names (Wine).
run_moxhost() { ${MOX_EMULATOR:+"$MOX_EMULATOR"} "$moxhost" "$@"; }
module=$2
# moxhost names a module as the system writes its path: under Wine, drive Z: holds /.
shown=$module
[ -n "${MOX_EMULATOR:-}" ] && shown="Z:$(printf '%s' "$module" | tr / '\\')"
others=${3:-}  # a further default module (the filters module), registered with the rest
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOX_REGISTRY="$work/registry.db"
failures=0

# expect CODE DESCRIPTION COMMAND...: runs the command, keeps its output in $out.
expect() {
  code=$1; what=$2; shift 2
  out=$("$@" 2>"$work/stderr"); got=$?
  if [ "$got" -ne "$code" ]; then
    echo "FAIL: $what: exit $got, expected $code; stderr: $(cat "$work/stderr")"
    failures=$((failures + 1))
  fi
}
lacks() {
  case "$out" in *"$1"*) echo "FAIL: output has '$1': $out"; failures=$((failures + 1)) ;; esac
}
contains() {
  case "$out" in *"$1"*) ;; *) echo "FAIL: output lacks '$1': $out"; failures=$((failures + 1)) ;; esac
}
stderr_lines() {
  n=$(wc -l <"$work/stderr")
  [ "$n" -eq 1 ] || { echo "FAIL: $1: $n lines on stderr"; failures=$((failures + 1)); }
}

expect 0 "register (default modules)" run_moxhost register
contains "registered $shown"
expect 0 "classes" run_moxhost classes
contains "{8AFC8D9F-9E32-087D-64C9-5271630D6E83}  Both  $shown  MoxCommon Component"
expect 0 "unregister by path" run_moxhost unregister "$module"
if [ -n "$others" ]; then
  expect 0 "unregister the other module by path" run_moxhost unregister "$others"
fi
expect 0 "classes when empty" run_moxhost classes
if [ -n "${MOX_EMULATOR:-}" ]; then  # the system's registry holds the system's classes
  lacks "{8AFC8D9F-9E32-087D-64C9-5271630D6E83}"
else
  contains "(no classes registered)"
fi

expect 2 "unknown option" run_moxhost register --bogus
stderr_lines "unknown option"
expect 2 "unknown command" run_moxhost frobnicate
stderr_lines "unknown command"
expect 2 "classes with an argument" run_moxhost classes extra
expect 2 "no command" run_moxhost
expect 1 "missing module" run_moxhost register "$work/none.so"
stderr_lines "missing module"
expect 0 "help" run_moxhost help
contains "register"
expect 0 "command help" run_moxhost register --help
contains "usage: moxhost register"
expect 2 "help for an unknown command" run_moxhost help frobnicate

# A registry the user may only read still lists its classes. Root may write any file,
# so as root the listing runs as an ordinary user. (The hive file's case: Windows keeps
# the system's registry.)
if [ -z "${MOX_EMULATOR:-}" ]; then
expect 0 "register for the read-only listing" "$moxhost" register "$module"
chmod 0444 "$MOX_REGISTRY"
chmod 0555 "$work"
as_reader=""
reader_moxhost=$moxhost
if [ "$(id -u)" -eq 0 ]; then
  as_reader="setpriv --reuid=65534 --regid=65534 --clear-groups"
  # The ordinary user may not enter the build tree (a clone inside root's 0700 home):
  # it runs a copy of moxhost and the build's libraries from a folder all may read.
  shared=$(mktemp -d /tmp/moxhost-reader.XXXXXX)
  cp "$moxhost" "$shared/moxhost"
  for lib in "$(dirname "$module")"/*.so*; do cp "$lib" "$shared/"; done
  chmod -R a+rX "$shared"
  reader_moxhost="$shared/moxhost"
fi
out=$(LD_LIBRARY_PATH="${shared:-}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" $as_reader "$reader_moxhost" classes 2>"$work.stderr"); got=$?
[ -n "${shared:-}" ] && rm -rf "$shared"
chmod 0700 "$work"
chmod 0600 "$MOX_REGISTRY"
if [ "$got" -ne 0 ]; then
  echo "FAIL: classes on a read-only registry: exit $got; stderr: $(cat "$work.stderr")"
  failures=$((failures + 1))
fi
rm -f "$work.stderr"
contains "{8AFC8D9F-9E32-087D-64C9-5271630D6E83}  Both  $module  MoxCommon Component"
fi

[ "$failures" -eq 0 ] || exit 1
