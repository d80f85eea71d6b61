#!/usr/bin/env python3
"""Cuts the recording excerpts of this folder from the full recordings (16-bit mono WAV).

    python3 tests/data/recordings/cut_excerpts.py SOURCE_DIR

SOURCE_DIR holds the unchanged recordings named in README.md. The samples are copied as they
are: only the start and the length change.
"""
import os
import sys
import wave

# excerpt name: (source file, start seconds, length seconds)
EXCERPTS = {
    "singing-female-excerpt.wav": ("singing-female.wav", 1.0, 2.0),
    "cello-phrase-excerpt.wav": ("cello-phrase.wav", 0.0, 3.0),
    "trumpet-A4-excerpt.wav": ("trumpet-A4.wav", 0.0, 2.5),
    "singing-female-phrase.wav": ("singing-female.wav", 1.0, 3.0),
    "ocean-excerpt.wav": ("ocean.wav", 0.5, 4.0),
    # Added with the corpus (tests/data/recordings/README.md says which half each is in).
    "organ-C3-excerpt.wav": ("organ-C3.wav", 0.0, 3.0),
    "piano-excerpt.wav": ("piano.wav", 0.0, 3.0),
    "vibraphone-C6-excerpt.wav": ("vibraphone-C6.wav", 0.0, 3.0),
    "speech-female-excerpt.wav": ("speech-female.wav", 0.0, 3.0),
    "rain-late-excerpt.wav": ("rain.wav", 5.0, 2.0),
}


def cut(source, target, start, length):
    with wave.open(source, "rb") as w:
        rate = w.getframerate()
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            sys.exit(f"{source}: expected 16-bit mono")
        first, count = round(start * rate), round(length * rate)
        if first + count > w.getnframes():
            sys.exit(f"{source}: shorter than {start + length} s")
        w.setpos(first)
        frames = w.readframes(count)
    with wave.open(target, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (source, start, length) in EXCERPTS.items():
        cut(os.path.join(sys.argv[1], source), os.path.join(here, name), start, length)
        print(name)


if __name__ == "__main__":
    main()
