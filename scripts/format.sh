#!/bin/bash
# Formats every tracked C++ file with .clang-format (clang-format 14), or with
# --check lists the files that differ from it and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == --check ]]; then
  if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 clang-format --dry-run --Werror 2>/tmp/vg-format.$$; then
    grep -o '^[^:]*\.\(cpp\|h\)' /tmp/vg-format.$$ | sort -u | sed 's/^/not formatted: /'
    rm -f /tmp/vg-format.$$
    echo "Run: bash scripts/format.sh" >&2
    exit 1
  fi
  rm -f /tmp/vg-format.$$
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 clang-format -i
fi
