#!/bin/bash
# Builds the libraries, tools and deliverables (no tests, so it is quick),
# registers the built deliverables in a demo registry and lists what is
# registered.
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
  echo "No filter deliverables are built yet."
fi
for lib in "${libs[@]}"; do
  build/release/bin/regsvr "$lib"
done
if [[ -x build/release/bin/reg ]]; then
  build/release/bin/reg query 'HKCR\CLSID' /s
fi
