#!/usr/bin/env bash
# The validators plug-in developers run: pluginval at strictness 10 with Steinberg's VST3
# validator, pluginval's state test restoring a state and deleting the plug-in at once, and its LV2
# suite (../shared/tools/pluginval/run.sh, beside the repository; VK_PLUGINVAL_DIR overrides).
# usage: pluginval.sh VST3_BUNDLE LV2_BUNDLE
# Exit 77 (skipped) only when the validators are not there.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
tools="${VK_PLUGINVAL_DIR:-$root/../shared/tools/pluginval}"
if [ ! -x "$tools/run.sh" ] && [ ! -f "$tools/run.sh" ]; then
  echo "pluginval: skipped, the validators are not at $tools (../shared/tools/pluginval beside the repository)"
  exit 77
fi
export PV_LOGS="${PV_LOGS:-$(mktemp -d)}"
bash "$tools/run.sh" "$1" "$2"
rc=$?
[ $rc = 0 ] || echo "pluginval: logs in $PV_LOGS"
exit $rc
