#!/usr/bin/env bash
# Renderer benchmark: maximum resident memory and real-time factor for long stereo 48 kHz
# files (16-bit noise, generated into a temporary folder and removed afterwards).
#   benchmarks/renderer-memory.sh [MINUTES...]      default: 30 180
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${VK_BUILD_DIR:-$root/build}/bin/vorn-ketra"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
[ $# -gt 0 ] || set -- 30 180

for minutes in "$@"; do
  python3 - "$tmp/in.wav" "$minutes" <<'PY'
import random, struct, sys
path, minutes = sys.argv[1], float(sys.argv[2])
rate, channels = 48000, 2
frames = int(minutes * 60 * rate)
rng = random.Random(3)
block = b''.join(struct.pack('<h', rng.randint(-6000, 6000)) for _ in range(rate * channels * 7))
data = frames * channels * 2
with open(path, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + data) + b'WAVE')
    f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * channels * 2, channels * 2, 16))
    f.write(b'data' + struct.pack('<I', data))
    left = data
    while left > 0:
        f.write(block[:left])
        left -= len(block)
PY
  /usr/bin/time -v "$bin" --quiet --force "$tmp/in.wav" "$tmp/out.wav" 2> "$tmp/time.txt"
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$tmp/time.txt")
  seconds=$(echo "$wall" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  echo "$minutes min stereo 48 kHz: max RSS $((rss / 1024)) MB, wall $wall, $(awk -v m="$minutes" -v s="$seconds" 'BEGIN { printf "%.0f", m * 60 / s }')x real time"
  rm -f "$tmp/in.wav" "$tmp/out.wav"
done
