#!/bin/sh
# A module shows exactly the four server entry points: in its dynamic symbol table
# (ELF), or in its export table (a Windows DLL).
set -eu
module=$1
expected="DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer"
case "$module" in
  *.dll)
    actual=$(${MOX_OBJDUMP:-x86_64-w64-mingw32-objdump} -p "$module" |
      sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//') ;;
  *)
    actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//') ;;
esac
if [ "$actual" != "$expected" ]; then
  echo "exports of $module: '$actual', expected '$expected'" >&2
  exit 1
fi
