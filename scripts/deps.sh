#!/bin/bash
# Installs the Debian packages a build needs: `deps.sh test` or `deps.sh run`
# (and `deps.sh bench` for the benchmarks).
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libsqlite3-dev)
# The still-picture source's decoders (libpng also reads vg-demo's logo).
pkgs+=(libpng-dev libjpeg-dev libgif-dev libtiff-dev)
if [[ "${1:-}" == test ]]; then
  # The fuzz targets: clang and its runtime libraries (libFuzzer).
  pkgs+=(clang libclang-rt-dev clang-format)
fi
if [[ "${1:-}" == bench ]]; then
  pkgs+=(libbenchmark-dev libyuv-dev libopencv-imgproc-dev libpixman-1-dev libswscale-dev gstreamer1.0-tools libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
  # The command-line decoders the picture benchmark times beside LoadPicture.
  pkgs+=(libjpeg-turbo-progs netpbm)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
