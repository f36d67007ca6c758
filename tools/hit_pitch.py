#!/usr/bin/python3
"""Finds the racket hits in a recording of the game and tells which pitch step each one rang at.

    tools/hit_pitch.py RECORDING.raw        raw 16-bit little-endian stereo at 44.1 kHz, as SDL's
                                            disk audio driver writes it (tools/pointer_trial.py --audio)

Each hit clip (resources/Sounds/hit_racket.wav and its seven higher steps) is matched against the
recording; a hit is where one of them matches far better than elsewhere, and its step is the clip
that matches best there. Prints one line per hit (time, step, match), then one line per rally
(hits less than 2.2 s apart: after a point the pause and the next serve's hold take 3.5 s) with its steps in order, then a summary as JSON: rallies of four or
more hits, and in how many of them the last hit rang higher than the first.

Needs Debian's python3-numpy.
"""

import argparse
import json
import pathlib
import sys
import wave

import numpy as np

RATE = 44100
ROOT = pathlib.Path(__file__).resolve().parent.parent


def clip(path):
    with wave.open(str(path)) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), np.int16).astype(np.float64)
    # The clip's first 60 ms: the ping that tells the pitch, before the decay.
    data = data[: int(0.06 * RATE)]
    return data / (np.linalg.norm(data) or 1.0)


def correlate(signal, kernel):
    n = len(signal) + len(kernel) - 1
    size = 1 << (n - 1).bit_length()
    out = np.fft.irfft(np.fft.rfft(signal, size) * np.conj(np.fft.rfft(kernel, size)), size)
    return out[: len(signal)]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("recording")
    p.add_argument("--sounds", default=str(ROOT / "resources" / "Sounds"))
    p.add_argument("--threshold", type=float, default=0.8, help="normalised match that counts as a hit")
    args = p.parse_args()

    raw = np.fromfile(args.recording, dtype="<i2").astype(np.float64)
    mono = raw.reshape(-1, 2).mean(axis=1)
    names = ["hit_racket"] + ["hit_racket_%d" % k for k in range(1, 8)]
    kernels = [clip(pathlib.Path(args.sounds) / (n + ".wav")) for n in names]
    width = len(kernels[0])
    # The recording's energy over each clip-long window, to normalise the match.
    energy = np.sqrt(np.maximum(np.convolve(mono * mono, np.ones(width), "full")[width - 1:], 1e-9))
    scores = np.array([correlate(mono, k) / energy for k in kernels])
    best = scores.max(axis=0)
    hits = []
    i, hop = 0, int(0.08 * RATE)
    while i < len(best):
        if best[i] >= args.threshold:
            j = i + int(np.argmax(best[i:i + hop]))
            step = int(np.argmax(scores[:, j]))
            hits.append((j / RATE, step, float(best[j])))
            i = j + hop
        else:
            i += 1
    for t, step, score in hits:
        print("hit at %7.2f s: step %d (match %.2f)" % (t, step, score))
    rallies, current = [], []
    for t, step, _ in hits:
        if current and t - current[-1][0] > 2.2:
            rallies.append(current)
            current = []
        current.append((t, step))
    if current:
        rallies.append(current)
    for r in rallies:
        print("rally from %6.2f s: steps %s" % (r[0][0], " ".join(str(s) for _, s in r)))
    long_ = [r for r in rallies if len(r) >= 4]
    print(json.dumps({"hits": len(hits), "rallies": len(rallies), "ralliesOfFourOrMore": len(long_),
                      "lastAboveFirst": sum(r[-1][1] > r[0][1] for r in long_),
                      "highestAboveFirst": sum(max(s for _, s in r) > r[0][1] for r in long_),
                      "neverFalls": sum(all(b[1] >= a[1] for a, b in zip(r, r[1:])) for r in long_)}))


if __name__ == "__main__":
    sys.exit(main())
