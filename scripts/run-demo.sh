#!/usr/bin/env bash
# The main job: installs, builds the renderer and renders audio through the plug-in.
#   scripts/run-demo.sh                 renders the built-in demo into out/demo.wav (and stems)
#   scripts/run-demo.sh IN.wav [OPTS]   renders IN.wav into out/<name>-vorn-ketra.wav
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" vorn-ketra
bin="${VK_BUILD_DIR:-$root/build}/bin/vorn-ketra"
mkdir -p "$root/out"

if [ $# -eq 0 ]; then
  "$bin" --force --demo "$root/out/demo.wav" --stems "$root/out/demo-stems"
  echo "demo rendered: $root/out/demo.wav, stems in $root/out/demo-stems"
else
  input="$1"; shift
  name="$(basename "${input%.*}")"
  ext="${input##*.}"
  "$bin" "$@" "$input" "$root/out/$name-vorn-ketra.$ext"
fi
