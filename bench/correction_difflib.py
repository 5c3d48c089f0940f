#!/usr/bin/env python3
"""Anchor for correction_bench: Python's difflib matching blocks on the same
100-item sequences (a repeated bar edited every 7th item, and three values at
random), best of five runs of 200 calls, in milliseconds per call."""
import difflib
import random
import timeit


def repeated(bar):
    out = []
    while len(out) < 100:
        out.extend(bar)
    return out[:100]


def edited(model, every):
    copy = []
    for i, v in enumerate(model, 1):
        if i % every:
            copy.append(v)
        elif (i // every) % 3 == 1:
            copy += [v / 2, v / 2]
        elif (i // every) % 3 == 2:
            copy.append(v * 2)
    return copy[:100]


model = repeated([384, 192, 192, 384, 384])
rng = random.Random(5)
cases = {
    "edited copy (every 7th)": (model, edited(model, 7)),
    "random copy": ([rng.choice([192, 384, 768]) for _ in range(100)],
                    [rng.choice([192, 384, 768]) for _ in range(100)]),
}
for name, (a, b) in cases.items():
    run = lambda: difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks()
    best = min(timeit.repeat(run, number=200, repeat=5)) / 200
    print(f"difflib {name}: {best * 1000:.3f} ms")
