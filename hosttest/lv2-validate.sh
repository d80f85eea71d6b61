#!/usr/bin/env bash
# Checks the .ttl files of an LV2 bundle with lv2_validate (Debian's lv2-dev, with sordi's
# sord_validate). lv2_validate exits 0 even when it reports errors, so its output decides.
set -uo pipefail
bundle="$1"
if ! command -v sord_validate >/dev/null; then
  echo "SKIP: sord_validate is not installed (package sordi)"
  exit 77
fi
out="$(lv2_validate "$bundle"/*.ttl 2>&1)"
echo "$out"
if grep -q '^error:' <<<"$out"; then
  echo "FAIL: lv2_validate reports errors in $bundle"
  exit 1
fi
