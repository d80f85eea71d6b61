#!/usr/bin/env bash
# Batch benchmark: FILES files of SECONDS s of stereo 48 kHz 16-bit noise (each a different
# slice), rendered by one batch with --jobs 1 and with --jobs 2, alternately, REPEATS times.
# Prints the fastest wall time of each, audio seconds per wall second, the speed-up and the
# maximum resident memory. The files go into a temporary folder, removed afterwards.
#   benchmarks/batch-throughput.sh [FILES [SECONDS [REPEATS]]]     default: 100 10 3
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${VK_BUILD_DIR:-$root/build}/bin/vorn-ketra"
files="${1:-100}" seconds="${2:-10}" repeats="${3:-3}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

python3 - "$tmp/in" "$files" "$seconds" <<'PY'
import os, random, struct, sys
folder, files, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
rate, channels = 48000, 2
data = int(seconds * rate) * channels * 2
rng = random.Random(3)
pool = b''.join(struct.pack('<h', rng.randint(-6000, 6000)) for _ in range(rate * channels * 4))
pool = pool * (data // len(pool) + 2)
os.makedirs(folder)
for i in range(files):
    start = (i * 4801 * channels * 2) % (len(pool) - data)
    with open(os.path.join(folder, 'take-%03d.wav' % i), 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + data) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * channels * 2, channels * 2, 16))
        f.write(b'data' + struct.pack('<I', data))
        f.write(pool[start:start + data])
PY

audio=$(awk -v f="$files" -v s="$seconds" 'BEGIN { print f * s }')
declare -A best rss
for ((r = 0; r < repeats; r++)); do
  for jobs in 1 2; do
    rm -rf "$tmp/out"
    /usr/bin/time -v "$bin" --quiet --jobs "$jobs" --output-dir "$tmp/out" "$tmp/in" 2> "$tmp/time.txt"
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$tmp/time.txt" \
           | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp/time.txt")
    echo "run $((r + 1)), --jobs $jobs: ${wall} s"
    if [ -z "${best[$jobs]:-}" ] || awk -v a="$wall" -v b="${best[$jobs]}" 'BEGIN { exit !(a < b) }'; then
      best[$jobs]=$wall
    fi
    [ -n "${rss[$jobs]:-}" ] && [ "${rss[$jobs]}" -ge "$kb" ] || rss[$jobs]=$kb
  done
done

echo "$files files x $seconds s stereo 48 kHz ($audio s of audio), fastest of $repeats on $(nproc) cores:"
for jobs in 1 2; do
  awk -v j="$jobs" -v w="${best[$jobs]}" -v a="$audio" -v m="${rss[$jobs]}" \
    'BEGIN { printf "  --jobs %d: %.1f s wall, %.0f audio s per wall s, max RSS %.0f MB\n", j, w, a / w, m / 1024 }'
done
awk -v a="${best[1]}" -v b="${best[2]}" 'BEGIN { printf "  speed-up of --jobs 2 over --jobs 1: %.2fx\n", a / b }'
