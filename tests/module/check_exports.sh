#!/bin/sh
# A module shows exactly the four server entry points in its dynamic symbol table.
set -eu
module=$1
expected="DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer"
actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exports of $module: '$actual', expected '$expected'" >&2
  exit 1
fi
