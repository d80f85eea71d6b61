#!/usr/bin/env bash
# Renders the demo and a recording at five settings in both separation modes into DIR, as 32-bit
# float WAV files, for comparing two builds sample by sample:
#   scripts/render-set.sh DIR [RENDERER]      then      scripts/compare-renders.py DIR_A DIR_B
set -euo pipefail
out=${1:?usage: render-set.sh DIR [RENDERER]}
root="$(cd "$(dirname "$0")/.." && pwd)"
renderer=${2:-$root/build/bin/vorn-ketra}
mkdir -p "$out"
recording="$root/tests/data/recordings/singing-female-phrase.wav"
settings=(
  ""
  "--harmoKetraMix -100"
  "--harmoKetraMix 100 --threshold -60"
  "--harmoKetraMix -50 --smartResynth on --outGain 3"
  "--harmoKetraMix 25 --wetFreq 300 --wetGain 2.5 --random-blocks 7"
)
# The recording as 32-bit float, so that the renders keep every bit the engine makes.
python3 - "$recording" "$out/in.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1]) as w:
    ch, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
    raw = w.readframes(frames)
scale = float(1 << (8 * width - 1))
values = [int.from_bytes(raw[i:i + width], 'little', signed=width > 1) / scale
          for i in range(0, len(raw), width)]
data = struct.pack('<%df' % len(values), *values)
fmt = struct.pack('<HHIIHH', 3, ch, rate, rate * ch * 4, ch * 4, 32)
with open(sys.argv[2], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
    f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data)
PY
for mode in classic refined; do
  for i in "${!settings[@]}"; do
    # shellcheck disable=SC2086
    "$renderer" --quiet --force --separationMode "$mode" ${settings[$i]} --demo "$out/demo-$mode-$i.wav"
    # shellcheck disable=SC2086
    "$renderer" --quiet --force --separationMode "$mode" ${settings[$i]} "$out/in.wav" "$out/rec-$mode-$i.wav"
  done
done
rm -f "$out/in.wav"
