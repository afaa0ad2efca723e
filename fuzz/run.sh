#!/bin/bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) in build/fuzz
# and runs each for a fixed number of runs, starting from its seed corpus
# (fuzz/seeds/<target>.b64: one input a line, base64). FUZZ_RUNS scales the
# runs (default 1: the short run CI does); extra arguments go to every target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
scale=${FUZZ_RUNS:-1}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DVG_SANITIZE=ON -DVG_FUZZ=ON -DVG_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j"$jobs" --target fuzz
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for spec in packet_sample:100000 media_type:100000 frame:100000 pixel:40000 tga_reader:100000 bmp_reader:100000 prop_tree:100000; do
  target=${spec%%:*}
  runs=$((${spec##*:} * scale))
  mkdir -p "$work/$target/seeds" "$work/$target/new"
  n=0
  while IFS= read -r line; do
    printf '%s' "$line" | base64 -d >"$work/$target/seeds/$n"
    n=$((n + 1))
  done <"fuzz/seeds/$target.b64"
  echo "== fuzz_$target: $runs runs from $n seeds"
  if build/fuzz/bin/fuzz_"$target" "$work/$target/new" "$work/$target/seeds" -runs="$runs" -max_len=4096 \
       -artifact_prefix="$work/" "$@" >"$work/$target.log" 2>&1; then
    passed=$((passed + 1))
    tail -n 1 "$work/$target.log"
  else
    failed=$((failed + 1))
    tail -n 60 "$work/$target.log"
    for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
      [[ -e $crash ]] && echo "input (base64): $(base64 -w0 "$crash")"
    done
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
