#!/usr/bin/env bash
# The demo: set-up, the Release build, then registration of the component's modules
# into a hive inside the build tree and the list of registered classes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

export MOX_REGISTRY="$PWD/build/registry.db"
echo "== moxhost register"
build/tools/moxhost/moxhost register
echo "== moxhost classes"
build/tools/moxhost/moxhost classes
