#!/bin/bash
# Builds the libraries, tools and filter deliverables (no tests, so it is
# quick), registers every built deliverable with regsvr into a registry under
# the build folder, and runs vg-demo: the filters, created by class id, in one
# graph. Its bitmaps land in build/release/frames. Arguments go to vg-demo
# (`bash scripts/run.sh --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"${JOBS:-$(nproc)}"
export VIREOGRAPH_REGISTRY="$PWD/build/release/demo-registry.db"
rm -f "$VIREOGRAPH_REGISTRY"
shopt -s nullglob
libs=(build/release/lib/deliverables/*.so)
if ((${#libs[@]} == 0)); then
  echo "No filter deliverables are built." >&2
fi
for lib in "${libs[@]}"; do
  build/release/bin/regsvr /s "$lib"
  echo "registered $lib"
done
exec build/release/bin/vg-demo --out build/release/frames "$@"
