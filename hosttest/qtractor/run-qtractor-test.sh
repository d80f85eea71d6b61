#!/usr/bin/env bash
# The CLAP module in Qtractor 0.9.31: its own scanner lists the module found in ~/.clap, and a
# session with the plug-in on an audio track opens under Xvfb with a JACK dummy server, the
# plug-in loaded in Qtractor's process, which is still running after a while.
# Usage: run-qtractor-test.sh CLAP_MODULE WORK_DIR
# Exit status: 0 pass, 1 fail, 77 skipped (Qtractor, jackd or Xvfb missing, or Qtractor's engine
# can't start here: it needs the ALSA sequencer, which containers often lack).
set -uo pipefail
module="$1"
work="$2"
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan

for tool in qtractor jackd Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work/home/.clap" "$work/session"
install -m 755 "$module" "$work/home/.clap/"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# Qtractor scans a plug-in file with its scanner, one "TYPE:path" line at a time, and lists what
# it prints.
listed=
for file in "$HOME"/.clap/*.clap; do
  listed+=$(echo "CLAP:$file" | timeout 60 "$scanner" 2>"$work/scan.log")
done
echo "Scanner: $listed"
if ! grep -q '^CLAP|Vorn_Ketra|2:2|' <<<"$listed"; then
  echo "FAIL: Qtractor's scanner doesn't list the plug-in"; cat "$work/scan.log"; exit 1
fi

# The session: one audio track with the plug-in, as Qtractor saves it.
cat >"$work/session/clap-smoke.qtr" <<QTR
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="clap-smoke">
 <properties><directory>$work/session</directory></properties>
 <tracks>
  <track name="Audio 1" type="audio">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><mute>0</mute><solo>0</solo><record>0</record><monitor>1</monitor><gain>1</gain><panning>0</panning></state>
   <clips/>
   <plugins>
    <plugin type="CLAP">
     <filename>$HOME/.clap/$(basename "$module")</filename>
     <index>0</index>
     <label>invalid.vorn.vorn-ketra</label>
     <activated>1</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
QTR

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT

export JACK_DEFAULT_SERVER="vk-qtractor-$$"
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -t 10000 -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
display=
for n in $(seq 170 200); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 +extension GLX -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  display=":$n"
  break
done
sleep 2
if [ -z "$display" ] || ! kill -0 "${pids[0]}" 2>/dev/null; then
  echo "SKIP: no JACK dummy server or virtual X server could start"; exit 77
fi

DISPLAY="$display" QT_QPA_PLATFORM=xcb qtractor "$work/session/clap-smoke.qtr" >"$work/qtractor.log" 2>&1 &
qtractor_pid=$!
pids+=($qtractor_pid)
loaded=0
for _ in $(seq 1 30); do
  sleep 1
  kill -0 "$qtractor_pid" 2>/dev/null || break
  if grep -q "$(basename "$module")" "/proc/$qtractor_pid/maps" 2>/dev/null; then loaded=1; break; fi
done
if [ $loaded = 1 ]; then
  sleep 10 # the plug-in runs on the track for a while
fi
DISPLAY="$display" import -window root "$work/qtractor.png" 2>/dev/null

if ! kill -0 "$qtractor_pid" 2>/dev/null; then
  echo "FAIL: Qtractor exited while loading the session:"; tail -30 "$work/qtractor.log"; exit 1
fi
if [ $loaded = 0 ]; then
  if [ ! -e /dev/snd/seq ]; then
    echo "SKIP: Qtractor's audio/MIDI engine can't start here (no ALSA sequencer, /dev/snd/seq), so it"
    echo "      opens no session; its scanner listed the plug-in (screenshot: $work/qtractor.png)"
    exit 77
  fi
  echo "FAIL: Qtractor didn't load the plug-in (screenshot: $work/qtractor.png)"; tail -30 "$work/qtractor.log"; exit 1
fi
echo "PASS: Qtractor lists the plug-in and runs it on a track"
