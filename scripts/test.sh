#!/usr/bin/env bash
# The project's test command: set-up, the style and static checks over the whole tree
# (scripts/lint.sh: clang-format, then clang-tidy with its per-unit result cache), the
# Release build and its whole ctest suite, then a clang build under AddressSanitizer +
# UndefinedBehaviorSanitizer with the fuzz targets, then the concurrency tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${MOX_JOBS:-$(nproc)}  # MOX_JOBS caps parallel jobs on a shared machine
fixtures="$root/build/fixtures"

bash scripts/setup.sh

echo "== Lint (clang-format, clang-tidy)"
MOX_JOBS=$jobs bash scripts/lint.sh

echo "== Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOX_FIXTURE_DIR="$fixtures" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE fuzz

echo "== ASan + UBSan build (clang), fuzz targets included"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOX_SANITIZE=address,undefined -DMOX_FUZZ=ON -DMOX_FIXTURE_DIR="$fixtures" >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer (concurrency tests)"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOX_SANITIZE=thread -DMOX_FIXTURE_DIR="$fixtures" >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L concurrency --no-tests=ignore

echo "== all test runs passed"
