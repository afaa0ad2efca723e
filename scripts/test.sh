#!/bin/bash
# Builds everything twice (Release, and ASan + UBSan) and runs every test in both;
# before that it builds the fuzz targets with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=${JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The fuzz targets, built with clang and run briefly on their seed corpora.
echo "== fuzz"
JOBS=$jobs bash fuzz/run.sh

for cfg in release asan; do
  opts=(-DCMAKE_BUILD_TYPE=Release -DVG_BUILD_TESTS=ON)
  # The sanitizer build is optimised lightly: it compiles twice as fast and
  # still runs the tests quickly.
  [[ $cfg == asan ]] && opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_BUILD_TESTS=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DVG_SANITIZE=ON)
  echo "== $cfg build"
  cmake -S . -B "build/$cfg" -G Ninja "${opts[@]}" >/dev/null
  cmake --build "build/$cfg" -j"$jobs"
  echo "== $cfg tests"
  ctest --test-dir "build/$cfg" --output-on-failure -j"$jobs" --timeout 600
done
