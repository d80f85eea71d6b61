#!/usr/bin/env python3
"""Compares the sample data of the WAV files of two render-set.sh folders; exit 1 if any differ."""
import os, sys, wave

def samples(path):
    # The data chunk only: headers may differ between builds without the audio differing.
    data = open(path, 'rb').read()
    pos = 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], 'little')
        if cid == b'data':
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise SystemExit(f'{path}: no data chunk')

a, b = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(a) if n.endswith('.wav'))
different = [n for n in names if samples(os.path.join(a, n)) != samples(os.path.join(b, n))]
print(f'{len(names) - len(different)} of {len(names)} renders identical')
for n in different:
    print('differs:', n)
sys.exit(1 if different or not names else 0)
