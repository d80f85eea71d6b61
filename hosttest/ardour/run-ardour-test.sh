#!/usr/bin/env bash
# Loads the plug-in in Ardour 7's headless Lua session and runs preset_roundtrip.lua on it, first
# the VST3, then the LV2 (compared with the VST3's render):
#   run-ardour-test.sh VST3_BUNDLE LV2_BUNDLE|- LV2_URI PRESET_WRITER WORK_DIR
# PRESET_WRITER is vk_write_lv2_preset, which writes the LV2 preset the LV2 part loads.
# Everything lives in WORK_DIR: a private HOME whose ~/.vst3 and ~/.lv2 link to the bundles,
# Ardour's data folder, a private JACK server on the dummy driver, the sessions and the renders.
# Exit status: 0 pass, 1 fail, 77 skipped (Ardour or JACK not installed).
set -uo pipefail

vst3="$1" lv2="$2" lv2_uri="$3" preset_writer="$4" work="$5"
here="$(cd "$(dirname "$0")" && pwd)"
ardour_lib=/usr/lib/ardour7

if [ ! -x "$ardour_lib/luasession" ] || ! command -v jackd >/dev/null; then
  echo "SKIP: Ardour 7 or jackd is not installed (scripts/setup.sh installs them)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/home/.config/ardour7/scripts" "$work/home/.vst3" "$work/home/.lv2" "$work/data/export"
export HOME="$work/home"
for f in /usr/share/ardour7/*; do
  [ "$(basename "$f")" = export ] || ln -s "$f" "$work/data/"
done
cp "$here/vk-float.preset" "/usr/share/ardour7/export/BWAV 32float Export.format" "$work/data/export/"
cp "$here/vk_test_signal.lua" "$HOME/.config/ardour7/scripts/"
ln -s "$vst3" "$HOME/.vst3/"
[ "$lv2" = - ] || ln -s "$lv2" "$HOME/.lv2/"

export LD_LIBRARY_PATH="$ardour_lib" ARDOUR_DATA_PATH="$work/data" ARDOUR_CONFIG_PATH=/etc/ardour7 \
       ARDOUR_DLL_PATH="$ardour_lib" VK_EXPORT_PRESET=5d0c1f8e-6a4e-4b5e-9d1e-2f0a7c3b9e41

# A JACK server of our own for each run, so parallel runs don't meet and a broken one is left
# behind.
jackd_pid=
start_jack() {
  export JACK_DEFAULT_SERVER="vk-ardour-$$-$1"
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -t 10000 -d dummy -r 48000 -p 1024 >"$work/jackd-$1.log" 2>&1 &
  jackd_pid=$!
  sleep 1
}
stop_jack() {
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
  jackd_pid=
}
trap stop_jack EXIT

# Ardour finds a VST3 through the cache entry of the path it scans, the one in ~/.vst3.
timeout 120 "$ardour_lib/ardour-vst3-scanner" -f "$HOME/.vst3/$(basename "$vst3")" >"$work/scan.log" 2>&1 \
  || { echo "FAIL: Ardour's VST3 scanner rejected $vst3"; cat "$work/scan.log"; exit 1; }

# One flow in luasession. About one start in ten dies early, and under load the JACK client
# connection often breaks down at the first export ("JACK HALTED"; a third of the runs on a busy
# 2-core machine, with Ardour's own compressor in place of the plug-in as well): such a run is
# retried. A run that times out inside load_preset is a hang and fails at once.
run_flow() {
  local name="$1"
  export VK_SESSION_DIR="$work/session-$name" VK_OUT_DIR="$work/renders-$name"
  mkdir -p "$VK_OUT_DIR"
  for attempt in 1 2 3 4 5 6; do
    rm -rf "$VK_SESSION_DIR" "$VK_OUT_DIR"/*
    local log="$work/luasession-$name-$attempt.log"
    start_jack "$name-$attempt"
    if ! kill -0 "$jackd_pid" 2>/dev/null; then
      echo "jackd did not start:"; tail -5 "$work/jackd-$name-$attempt.log"; jackd_pid=; continue
    fi
    (cd "$work" && timeout 150 "$ardour_lib/luasession" "$here/preset_roundtrip.lua") >"$log" 2>&1
    local status=$?
    stop_jack
    echo "== $name, attempt $attempt"
    grep '^VK-' "$log"
    if grep -q '^JACK HALTED' "$log"; then
      echo "The JACK connection broke down; retrying."
      continue
    fi
    if grep -q '^VK-RESULT PASS' "$log"; then return 0; fi
    if grep -q '^VK-RESULT FAIL' "$log"; then return 1; fi
    if grep -q '^Error: ' "$log"; then
      echo "FAIL: the Lua script stopped with an error:"; grep '^Error: ' "$log"; return 1
    fi
    if [ "$(grep -c '^VK-STEP loading preset' "$log")" != "$(grep -c '^VK-STEP preset loaded' "$log")" ]; then
      if [ "$status" = 124 ]; then
        echo "FAIL: Ardour hangs while loading the preset"; tail -20 "$log"; return 1
      fi
      # Ardour 7.3's exporter damages the heap as it tears an export down: seen as an abort in
      # ExportGraphBuilder::reset with no plug-in code on the stack, and found later by the next
      # free, often the one in VST3Plugin::load_preset right after the second export. A death
      # there is retried like the other early ends; one that recurs fails every attempt.
      echo "Ardour died while loading the preset (status $status); retrying:"; tail -5 "$log"
      continue
    fi
    echo "Ardour ended early (status $status):"; tail -5 "$log"
  done
  echo "FAIL: Ardour never got through the script"
  return 1
}

export VK_FORMAT=VST3 VK_PLUGIN_ID=Vorn_Ketra
run_flow vst3 || exit 1
[ "$lv2" = - ] && exit 0

# The LV2 preset with the settings the VST3 flow set directly (see preset_roundtrip.lua).
mkdir -p "$HOME/.lv2/vk-presets.lv2"
"$preset_writer" "$lv2" "$lv2_uri" "$HOME/.lv2/vk-presets.lv2" vk-host-test \
  threshold=-60 harmoKetraMix=-50 outGain=3 smartResynth=1 \
  || { echo "FAIL: could not write the LV2 preset"; exit 1; }
export VK_FORMAT=LV2 VK_PLUGIN_ID="$lv2_uri" VK_REFERENCE="$work/renders-vst3/direct.wav"
run_flow lv2 || exit 1
