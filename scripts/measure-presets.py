#!/usr/bin/env python3
"""What a setting does to the parts of the mixtures of vk-quality's corpus.

Renders each mixture of one half of the corpus (development unless $VK_MEASURE_HALF says
heldout) with vorn-ketra and writes, per setting, the mean over the mixtures of: the output's SI-SDR against the harmonic part; the gains a and b of the least-squares
fit  output ~ a harmonic + b noise  in dB ("partials" and "noise": how loud each part comes out);
and what the fit leaves unexplained (artefacts, relative to the output). The two parts are first
passed through the plug-in's untouched path (the setting with mix and gains at 0) so that its
fixed gain, all-pass and dry band count as no change.

    bash scripts/build.sh vorn-ketra vk-quality
    scripts/measure-presets.py "--preset 'Harmonic only'" "--preset 'De-noise tonal'" \\
        "--harmoKetraMix -100 --threshold -70"

Plain Python (no NumPy); about a minute per setting. Work files go to $VK_MEASURE_DIR
(default /tmp/vk-measure-presets).
"""
import concurrent.futures, csv, math, operator, os, shlex, struct, subprocess, sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.environ.get('VK_BUILD_DIR', os.path.join(root, 'build'))
renderer = os.path.join(build, 'bin', 'vorn-ketra')
work = os.environ.get('VK_MEASURE_DIR', '/tmp/vk-measure-presets')
half = os.environ.get('VK_MEASURE_HALF', 'development')
wavs, renders = os.path.join(work, 'wav', half), os.path.join(work, 'out', half)


def read_first_channel(path):
    """The first channel of a 32-bit float WAV file."""
    data = open(path, 'rb').read()
    pos, channels = 12, 1
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        if chunk == b'fmt ':
            tag, channels = struct.unpack('<HH', data[pos + 8:pos + 12])
            bits = struct.unpack('<H', data[pos + 22:pos + 24])[0]
            if tag not in (3, 0xFFFE) or bits != 32:
                sys.exit(f'{path}: not 32-bit float')
        if chunk == b'data':
            samples = struct.unpack(f'<{size // 4}f', data[pos + 8:pos + 8 + size - size % 4])
            return samples[0::channels]
        pos += 8 + size + (size & 1)
    sys.exit(f'{path}: no audio')


def render(source, target, args):
    # A render older than the renderer came from another build: render again.
    if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(renderer):
        subprocess.run([renderer, '--quiet', '--force'] + args + [source, target], check=True)
    return read_first_channel(target)


def dot(a, b):
    return math.fsum(map(operator.mul, a, b))


def db(x):
    return 20.0 * math.log10(max(abs(x), 1e-12))


def measure(mixture, args):
    """SI-SDR, the parts' gains in dB and the artefacts' level in dB, for one mixture."""
    # The same setting with the mix and the gains back at 0 dB: the untouched path at the
    # setting's Wet Freq (flags override a preset's values).
    untouched = args + ['--harmoKetraMix', '0', '--wetGain', '0', '--outGain', '0']
    tag = '_'.join(args).replace(' ', '').replace('/', '')
    base = os.path.join(wavs, mixture)
    s = render(base + '-harmonic.wav', os.path.join(renders, f'{mixture}-harmonic-{tag}.wav'), untouched)
    n = render(base + '-noise.wav', os.path.join(renders, f'{mixture}-noise-{tag}.wav'), untouched)
    y = render(base + '-mixture.wav', os.path.join(renders, f'{mixture}-{tag}.wav'), args)

    skip = 1536  # the frame engine's fade-in, as vk-quality leaves it out
    s, n, y = s[skip:], n[skip:], y[skip:]
    ss, nn, sn, ys, yn, yy = dot(s, s), dot(n, n), dot(s, n), dot(y, s), dot(y, n), dot(y, y)
    det = ss * nn - sn * sn
    a, b = (ys * nn - yn * sn) / det, (yn * ss - ys * sn) / det
    fitted = a * a * ss + b * b * nn + 2 * a * b * sn
    alpha = ys / ss
    si_sdr = 10 * math.log10(alpha * alpha * ss / max(yy - 2 * alpha * ys + alpha * alpha * ss, 1e-30))
    artefacts = 10 * math.log10(max(yy - fitted, 1e-30) / yy)
    return si_sdr, db(a), db(b), artefacts


def main():
    settings = [shlex.split(a) for a in sys.argv[1:]] or [['--preset', 'Default']]
    os.makedirs(renders, exist_ok=True)
    index = os.path.join(wavs, 'index.csv')
    if not os.path.exists(index):
        subprocess.run([os.path.join(build, 'bin', 'vk-quality'), '--quick', '--modes', 'refined', '--masks', 'hard',
                        '--no-baselines', '--no-checks', '--thresholds', 'none', '--half', half, '--summary',
                        '--wav-dir', os.path.dirname(wavs)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    with open(index) as f:
        mixtures = list(csv.DictReader(f))
    print(f'{len(mixtures)} mixtures of the {half} half; means in dB')
    print(f'{"setting":58} {"HNR":>5} {"SI-SDR":>7} {"partials":>9} {"noise":>7} {"artefacts":>10}')
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for args in settings:
            rows = list(pool.map(lambda m: (m['hnr_db'], measure(m['name'], args)), mixtures))
            for hnr in sorted({h for h, _ in rows}, key=float, reverse=True) + ['all']:
                chosen = [r for h, r in rows if hnr in ('all', h)]
                mean = [sum(col) / len(chosen) for col in zip(*chosen)]
                label = hnr if hnr == 'all' else f'{float(hnr):+g}'
                print(f'{shlex.join(args):58} {label:>5} {mean[0]:7.1f} {mean[1]:+9.2f} {mean[2]:+7.1f} {mean[3]:10.1f}')


if __name__ == '__main__':
    main()
