#!/usr/bin/env python3
"""Writes damaged and unusual WAV/AIFF/RF64 files for the renderer's robustness test.

usage: make_damaged_files.py OUTDIR
Writes OUTDIR/cases.txt, one case a line: file name, expectation and extra options, separated by
tabs. The expectation is "render", "error:TEXT" (a one-line error containing TEXT),
"warn:TEXT" (a render with a warning containing TEXT) or "any" (a clean error or a render).
Everything is built from a fixed seed, so the files are the same on every run.
"""
import os
import random
import struct
import sys

SEED = 20240611
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(SEED)
cases = []


def chunk(tag, body, size=None):
    size = len(body) if size is None else size
    pad = b'\0' if len(body) % 2 else b''
    return tag + struct.pack('<I', size & 0xFFFFFFFF) + body + pad


def pcm16(frames, channels=1):
    return b''.join(struct.pack('<h', rng.randint(-8000, 8000)) for _ in range(frames * channels))


def wav(chunks):
    body = b'WAVE' + b''.join(chunks)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def fmt(tag=1, channels=1, rate=8000, bits=16, align=None):
    align = channels * ((bits + 7) // 8) if align is None else align
    return chunk(b'fmt ', struct.pack('<HHIIHH', tag, channels, rate, rate * align, align & 0xFFFF, bits))


def ieee_extended(value):
    # 80-bit float, as AIFF stores its sample rate.
    exponent = 16383 + 63
    mantissa = int(value)
    while mantissa and not mantissa & (1 << 63):
        mantissa <<= 1
        exponent -= 1
    return struct.pack('>HQ', exponent if value else 0, mantissa)


def bechunk(tag, body, size=None):
    size = len(body) if size is None else size
    pad = b'\0' if len(body) % 2 else b''
    return tag + struct.pack('>I', size & 0xFFFFFFFF) + body + pad


def aiff(chunks, form=b'AIFF'):
    body = form + b''.join(chunks)
    return b'FORM' + struct.pack('>I', len(body)) + body


def comm(channels=1, frames=1000, bits=16, rate=8000, compression=None):
    body = struct.pack('>HIH', channels & 0xFFFF, frames & 0xFFFFFFFF, bits & 0xFFFF) + ieee_extended(rate)
    if compression:
        body += compression + b'\x00\x00'
    return bechunk(b'COMM', body)


def ssnd(data, size=None):
    return bechunk(b'SSND', struct.pack('>II', 0, 0) + data, None if size is None else size + 8)


def add(name, data, expect, options=''):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
    cases.append((name, expect, options))


frames = pcm16(1000)
good_wav = wav([fmt(), chunk(b'data', frames)])
good_aiff = aiff([comm(), ssnd(bytes(frames[i ^ 1] for i in range(len(frames))))])
add('good.wav', good_wav, 'render')
add('good.aiff', good_aiff, 'render')

# Declared lengths beyond the data present.
add('declares-40M-frames.wav', wav([fmt(), chunk(b'data', frames, 80_000_000)]), 'error:declared length')
add('unfinished-stream.wav', wav([fmt(), chunk(b'data', frames, 0xFFFFFFFF)]), 'error:declared length')
add('unfinished-stream-allowed.wav', wav([fmt(), chunk(b'data', frames, 0xFFFFFFFF)]), 'warn:declared length',
    '--allow-truncated')
add('truncated-half.wav', good_wav[:len(good_wav) // 2], 'error:declared length')
add('aiff-frames-ffffffff.aiff', aiff([comm(frames=0xFFFFFFFF), ssnd(frames)]), 'error:declared length')
add('aiff-ssnd-past-end.aiff', aiff([comm(), ssnd(frames[:800], size=2000)]), 'error:declared length')
ds64 = chunk(b'ds64', struct.pack('<qqqI', 0, 0xFFFFFFFFFFFFFFFC - (1 << 64), 0, 0))
rf64 = b'RF64' + struct.pack('<I', 0xFFFFFFFF) + b'WAVE' + ds64 + fmt() + chunk(b'data', frames, 0xFFFFFFFF)
add('rf64-data-size-minus-4.wav', rf64, 'any')

# Chunks that run past the end of the file, as in a truncated recording with cue labels.
adtl = chunk(b'LIST', b'adtl' + chunk(b'labl', b'\1\0\0\0cue one\0'), 5000)
add('list-adtl-past-end.wav', wav([fmt(), chunk(b'data', frames), adtl]), 'any')
add('list-adtl-past-end-before-data.wav', wav([fmt(), adtl, chunk(b'data', frames)]), 'any')

# Headers that make no sense.
add('aiff-huge-frames.aiff', aiff([comm(channels=2, bits=32000), ssnd(frames)]), 'any')
add('aiff-zero-bytes-per-frame-ssnd-first.aiff', aiff([ssnd(frames), comm(bits=0)]), 'any')
add('channels-65535.wav', wav([fmt(channels=65535, align=2), chunk(b'data', frames)]), 'any')
add('channels-0.wav', wav([fmt(channels=0, align=2), chunk(b'data', frames)]), 'error:')
add('channels-3.wav', wav([fmt(channels=3), chunk(b'data', pcm16(300, 3))]), 'error:only mono and stereo')
add('rate-4000.wav', wav([fmt(rate=4000), chunk(b'data', frames)]), 'error:sample rate')
add('rate-500000.wav', wav([fmt(rate=500000), chunk(b'data', frames)]), 'error:sample rate')
add('data-chunk-empty-samples-elsewhere.wav', wav([fmt(), chunk(b'data', b''), chunk(b'junk', frames)]), 'error:')
add('float-tag-on-integer-data.wav',
    wav([fmt(tag=3, bits=32), chunk(b'data', b''.join(struct.pack('<i', rng.randint(-2**31, 2**31 - 1))
                                                      for _ in range(1000)))]), 'error:no audio')
add('bits-12.wav', wav([fmt(bits=12, align=2), chunk(b'data', frames)]), 'render')
add('bits-20.wav', wav([fmt(bits=20, align=3), chunk(b'data', pcm16(1000)[:1500] * 2)]), 'render')
add('empty.wav', b'', 'error:')
add('header-only.wav', wav([fmt()]), 'error:')
add('text.wav', b'not audio at all\n' * 20, 'error:')
add('aifc-float.aifc', aiff([bechunk(b'FVER', struct.pack('>I', 0xA2805140)),
                             comm(bits=32, compression=b'fl32'),
                             ssnd(b''.join(struct.pack('>f', rng.uniform(-2.0, 2.0)) for _ in range(1000)))],
                            form=b'AIFC'), 'render')

# Seeded random damage to valid files: flipped bytes, overwritten sizes, cut ends.
for i in range(120):
    base = bytearray(good_wav if i % 2 == 0 else good_aiff)
    kind = i % 3
    if kind == 0:
        for _ in range(rng.randint(1, 4)):
            base[rng.randrange(0, 64)] = rng.randrange(256)
    elif kind == 1:
        pos = rng.randrange(4, 60)
        base[pos:pos + 4] = struct.pack('<I', rng.choice([0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFC,
                                                          rng.randrange(1 << 32)]))
    else:
        del base[rng.randrange(8, len(base)):]
    add('mutation-%03d.%s' % (i, 'wav' if i % 2 == 0 else 'aiff'), bytes(base), 'any')

with open(os.path.join(out, 'cases.txt'), 'w') as f:
    for name, expect, options in cases:
        f.write('%s\t%s\t%s\n' % (name, expect, options))
