#!/usr/bin/env bash
# Installs, builds everything and runs every test. GUI tests start their own Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "${VK_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j "${VK_TEST_JOBS:-2}" --timeout 1500
