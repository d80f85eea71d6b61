#!/usr/bin/env bash
# Checks what the built binaries bring along and show:
#   check-binaries.sh tools BINARY...     the GUI-free tools load no GL, X11 or FreeType
#   check-binaries.sh exports MODULE...   the plug-in modules export their entry points only
set -euo pipefail
what="$1"; shift
status=0
case "$what" in
  tools)
    for bin in "$@"; do
      if ldd "$bin" | grep -Ei 'libGL|libX11|libxcb|freetype'; then
        echo "FAIL: $bin links GUI libraries (above)"; status=1
      else
        echo "ok: $bin links no GL, X11 or FreeType"
      fi
    done ;;
  exports)
    allowed='^(GetPluginFactory|ModuleEntry|ModuleExit|lv2_descriptor|lv2ui_descriptor|clap_entry)$'
    for module in "$@"; do
      symbols=$(nm -D --defined-only "$module" | awk '{ print $NF }')
      extra=$(echo "$symbols" | grep -Ev "$allowed" || true)
      if [ -n "$extra" ]; then
        echo "FAIL: $module exports $(echo "$extra" | wc -l) symbols beyond its entry points, e.g.:"
        echo "$extra" | head -n 10; status=1
      elif [ -z "$symbols" ]; then
        echo "FAIL: $module exports nothing"; status=1
      else
        echo "ok: $module exports only: $(echo $symbols)"
      fi
    done ;;
  *) echo "usage: $0 tools|exports FILE..."; exit 2 ;;
esac
exit $status
