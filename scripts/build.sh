#!/usr/bin/env bash
# Configures and builds into ./build (or $VK_BUILD_DIR). Extra arguments are build targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VK_BUILD_DIR:-$root/build}"
jobs="${VK_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release ${VK_CMAKE_ARGS:-} >/dev/null
if [ $# -gt 0 ]; then
  for target in "$@"; do
    cmake --build "$build" --target "$target" -j "$jobs"
  done
else
  cmake --build "$build" -j "$jobs"
fi
