#!/usr/bin/env bash
# Checks that our folders include only from the folders below them:
#   check-layers.sh SOURCE_DIR
set -euo pipefail
root="$1"
# folder: the folders its code may include from (itself included).
allowed=(
  "dsp: dsp"
  "separation: dsp separation"
  "engine: dsp separation engine"
  "display: dsp display"
  "gui: dsp separation engine display gui"
  "plugin: dsp separation engine display gui plugin"
  "clap: dsp separation engine display gui plugin clap"
  "renderer: dsp separation engine renderer"
  # The quality tool scores against the pass-through reference the tests share.
  "quality: dsp separation engine renderer quality tests"
)
ours='dsp|separation|engine|display|gui|plugin|clap|renderer|quality|hosttest|tests|benchmarks'
status=0
for entry in "${allowed[@]}"; do
  folder=${entry%%:*}
  permitted=" ${entry#*: } "
  while IFS= read -r hit; do
    included=$(echo "$hit" | sed -E 's/.*#include "([a-z]+)\/.*/\1/')
    if [[ "$permitted" != *" $included "* ]]; then
      echo "FAIL: ${hit#"$root"/}: $folder/ may not include from $included/"; status=1
    fi
  done < <(grep -rEns "^\s*#\s*include \"($ours)/" "$root/$folder" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "ok: every folder includes only from the folders below it"
exit $status
