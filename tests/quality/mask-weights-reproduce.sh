#!/usr/bin/env bash
# The committed mask weights come out of the recipe again: the training rows from the
# development half with the fixed seed, then the training script with its fixed seed.
# Usage: mask-weights-reproduce.sh BUILD_BIN_DIR SOURCE_DIR
set -euo pipefail
bin=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/vk-train-data" "$work/rows" 4 20261213 0.3 > "$work/rows.log" 2>&1 || { cat "$work/rows.log"; exit 1; }
/usr/bin/python3 "$src/quality/train/train_mask_network.py" "$work/rows" --output "$work/weights.h"

if cmp -s "$work/weights.h" "$src/separation/MaskNetworkWeights.h"; then
  echo "mask weights reproduced exactly"
  exit 0
fi
# Another BLAS may round differently; the weights must still agree closely.
/usr/bin/python3 - "$work/weights.h" "$src/separation/MaskNetworkWeights.h" <<'PY'
import re, sys
numbers = lambda path: [float(v) for v in re.findall(r'(-?[0-9][0-9.e+-]*)f\b', open(path).read())]
a, b = numbers(sys.argv[1]), numbers(sys.argv[2])
if len(a) != len(b):
    sys.exit('the networks differ in size: %d and %d numbers' % (len(a), len(b)))
worst = max(abs(x - y) / max(1.0, abs(y)) for x, y in zip(a, b))
print('largest difference from the committed weights: %.2g' % worst)
sys.exit(0 if worst < 0.02 else 1)
PY
