#!/bin/bash
# Checks the formatting of every C++ file against .clang-format, then builds
# everything twice (Release with warnings as errors and the benchmarks built,
# and ASan + UBSan) and runs every test in both; before that it builds the
# fuzz targets with clang and runs each briefly; after
# it a ThreadSanitizer build of only the threaded test binaries (every
# *_thread_tests target) runs the tests labelled `threads`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/deps.sh bench
jobs=${JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

echo "== format"
bash scripts/format.sh --check

# The fuzz targets, built with clang and run briefly on their seed corpora.
echo "== fuzz"
JOBS=$jobs bash fuzz/run.sh

# Each test binary runs as one CTest test (all its cases in one process):
# a sanitizer's start-up and exit checks then cost once per binary, not once
# for each of the two thousand cases.
for cfg in release asan tsan; do
  opts=(-DCMAKE_BUILD_TYPE=Release -DVG_BUILD_TESTS=ON -DVG_TESTS_PER_BINARY=ON -DVG_WERROR=ON -DVG_BUILD_BENCH=ON)
  # The sanitizer builds are optimised lightly: they compile twice as fast
  # and still run the tests quickly.
  light=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_BUILD_TESTS=ON -DVG_TESTS_PER_BINARY=ON
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1")
  [[ $cfg == asan ]] && opts=("${light[@]}" -DVG_SANITIZE=ON)
  [[ $cfg == tsan ]] && opts=("${light[@]}" -DVG_TSAN=ON)
  echo "== $cfg build"
  cmake -S . -B "build/$cfg" -G Ninja "${opts[@]}" >/dev/null
  if [[ $cfg == tsan ]]; then
    mapfile -t targets < <(cmake --build "build/$cfg" --target help | sed -n 's/^\([A-Za-z0-9_]*_thread_tests\):.*/\1/p')
    cmake --build "build/$cfg" -j"$jobs" --target "${targets[@]}"
    echo "== $cfg tests"
    ctest --test-dir "build/$cfg" --output-on-failure -j"$jobs" --timeout 600 -L threads
  else
    cmake --build "build/$cfg" -j"$jobs"
    echo "== $cfg tests"
    ctest --test-dir "build/$cfg" --output-on-failure -j"$jobs" --timeout 600
  fi
done
