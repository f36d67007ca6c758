#!/usr/bin/env python3
"""Makes the game's sound effects and HUD pictures from code.

    python3 tools/make_assets.py            writes resources/Sounds/*.wav and resources/UI/*.png
    python3 tools/make_assets.py --check    exits 1 when a committed file differs from what this
                                            script makes (run it after editing the script)
    --out DIR                               another resource root (default: the repository's)

Standard library only. Everything is computed, with no randomness but a fixed-seed noise
generator, so a run makes the same files each time. --check compares decoded content, not bytes:
sample values may differ by one step and pixels by one level between maths libraries, and zlib
versions compress the same pixels differently.

Sections: sound (synthesis, the eight clips, WAV) / pictures (canvas, pixel font, the match
screen's pictures, the lobby's, PNG) / files and checks / command line.
"""

import argparse
import math
import pathlib
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------
# sound: synthesis
# ---------------------------------------------------------------------------------------------

RATE = 44100  # samples per second; 16-bit mono


class Noise:
    """xorshift32 white noise in -1..1: the same sequence for a seed on every machine."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def mix_into(out, sound, at_seconds, gain=1.0):
    start = int(round(at_seconds * RATE))
    need = start + len(sound)
    if need > len(out):
        out.extend([0.0] * (need - len(out)))
    for i, s in enumerate(sound):
        out[start + i] += s * gain


def tone(freq, seconds, partials, attack=0.003, glide_to=None, vibrato=(0.0, 0.0)):
    """A struck tone: each partial (ratio, amplitude, decay seconds) decays on its own.

    glide_to bends the pitch exponentially to that frequency over the tone; vibrato is (rate Hz,
    depth as a fraction of the pitch).
    """
    n = int(round(seconds * RATE))
    out = [0.0] * n
    phases = [0.0] * len(partials)
    vib_rate, vib_depth = vibrato
    for i in range(n):
        t = i / RATE
        f = freq
        if glide_to:
            f = freq * (glide_to / freq) ** (t / seconds)
        if vib_depth:
            f *= 1.0 + vib_depth * math.sin(2 * math.pi * vib_rate * t)
        env_attack = min(1.0, t / attack) if attack > 0 else 1.0
        s = 0.0
        for k, (ratio, amp, decay) in enumerate(partials):
            phases[k] += 2 * math.pi * f * ratio / RATE
            s += amp * math.exp(-t / decay) * math.sin(phases[k])
        out[i] = s * env_attack
    # A short release, so a tone cut before it has died away does not click.
    release = min(int(0.015 * RATE), n // 4)
    for i in range(release):
        out[n - 1 - i] *= i / release
    return out


def noise_burst(seed, seconds, decay, lowpass_hz=None, highpass_hz=None):
    """Filtered white noise with an exponential decay: the click or thud of an impact."""
    noise = Noise(seed)
    n = int(round(seconds * RATE))
    out = [0.0] * n
    lp = hp_prev_in = hp_prev_out = 0.0
    a_lp = 1.0 - math.exp(-2 * math.pi * lowpass_hz / RATE) if lowpass_hz else 1.0
    a_hp = math.exp(-2 * math.pi * highpass_hz / RATE) if highpass_hz else 0.0
    for i in range(n):
        x = noise.next()
        lp += a_lp * (x - lp)
        x = lp
        if highpass_hz:
            y = a_hp * (hp_prev_out + x - hp_prev_in)
            hp_prev_in, hp_prev_out = x, y
            x = y
        out[i] = x * math.exp(-i / RATE / decay)
    return out


def whoosh(seed, seconds, centre_path, q=0.35, peak_at=0.4):
    """Noise through a band-pass whose centre follows centre_path(fraction) in Hz, swelling to a
    peak at peak_at of its length and dying away: air rushing past."""
    noise = Noise(seed)
    n = int(round(seconds * RATE))
    out = [0.0] * n
    low = band = 0.0
    for i in range(n):
        u = i / n
        # A state-variable filter (Chamberlin): stable while the centre stays below RATE / 6.
        f = 2 * math.sin(math.pi * centre_path(u) / RATE)
        high = noise.next() - low - q * band
        band += f * high
        low += f * band
        env = math.sin(math.pi / 2 * u / peak_at) if u < peak_at else math.cos(math.pi / 2 * (u - peak_at) / (1 - peak_at))
        out[i] = band * env * env
    return out


def finish(samples, peak_db, fade_in=0.002, fade_out=0.02):
    """Short fades at both ends (no click) and a peak level in dB below full scale."""
    n = len(samples)
    fi, fo = int(fade_in * RATE), int(fade_out * RATE)
    out = list(samples)
    for i in range(min(fi, n)):
        out[i] *= i / fi
    for i in range(min(fo, n)):
        out[n - 1 - i] *= i / fo
    peak = max(abs(s) for s in out) or 1.0
    gain = 10 ** (peak_db / 20) / peak
    return [s * gain for s in out]


def note(name):
    """Equal-tempered frequency of a note such as "C5" or "F#4" (A4 = 440 Hz)."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = steps[name[0]] + (1 if "#" in name else 0) - (1 if name[1] == "b" else 0)
    octave = int(name[-1])
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12)


# ---------------------------------------------------------------------------------------------
# sound: the clips
# ---------------------------------------------------------------------------------------------

BELL = [(1.0, 1.0, 0.32), (2.0, 0.42, 0.18), (3.01, 0.22, 0.11), (4.2, 0.12, 0.07)]
SQUAREISH = [(1.0, 1.0, 0.22), (3.0, 0.30, 0.15), (5.0, 0.14, 0.10), (7.0, 0.06, 0.07)]
TRIANGLEISH = [(1.0, 1.0, 0.45), (3.0, 0.11, 0.30), (5.0, 0.04, 0.20)]


def sfx_ready():
    # A bright two-stroke chime: the round is about to start.
    out = silence(0.75)
    mix_into(out, tone(note("E6"), 0.7, BELL), 0.0)
    mix_into(out, tone(note("B6"), 0.66, BELL), 0.09, 0.8)
    return finish(out, -3.0)


def sfx_win():
    # A rising major arpeggio whose top note rings on with a sparkle an octave up.
    out = silence(1.1)
    for k, name in enumerate(["C5", "E5", "G5"]):
        mix_into(out, tone(note(name), 0.35, SQUAREISH), 0.09 * k, 0.8)
    top = [(r, a, d * 2.6) for r, a, d in SQUAREISH]
    mix_into(out, tone(note("C6"), 0.83, top), 0.27)
    mix_into(out, tone(note("C7"), 0.6, BELL), 0.29, 0.25)
    return finish(out, -3.0, fade_out=0.08)


def sfx_defeat():
    # A falling phrase in a soft, hollow voice; the last note sags and wavers.
    out = silence(1.25)
    for k, name in enumerate(["G4", "E4", "C4"]):
        mix_into(out, tone(note(name), 0.3, TRIANGLEISH, attack=0.01), 0.18 * k)
    last = [(r, a, d * 1.6) for r, a, d in TRIANGLEISH]
    mix_into(out, tone(note("A3"), 0.7, last, attack=0.01, glide_to=note("F#3"), vibrato=(5.5, 0.012)), 0.54)
    return finish(out, -3.0, fade_out=0.12)


def sfx_button():
    # A soft, short tick: felt more than heard.
    out = silence(0.05)
    mix_into(out, tone(2400.0, 0.05, [(1.0, 1.0, 0.008), (1.9, 0.3, 0.004)], attack=0.0005), 0.0)
    mix_into(out, noise_burst(6, 0.01, 0.0015, lowpass_hz=6000), 0.0, 0.4)
    return finish(out, -10.0, fade_in=0.0005, fade_out=0.01)


def sfx_hit_wall():
    # A dull knock: low, quickly damped, with a muffled thud of noise.
    out = silence(0.2)
    mix_into(out, tone(230.0, 0.2, [(1.0, 1.0, 0.045), (2.3, 0.35, 0.02)], attack=0.001, glide_to=140.0), 0.0)
    mix_into(out, noise_burst(11, 0.04, 0.008, lowpass_hz=900), 0.0, 0.7)
    return finish(out, -3.0, fade_in=0.0005, fade_out=0.03)


def sfx_hit_racket():
    # A crisp pock: a bright, hollow ping over a sharp click.
    out = silence(0.15)
    mix_into(out, tone(1050.0, 0.15, [(1.0, 1.0, 0.032), (2.7, 0.3, 0.01)], attack=0.0005, glide_to=860.0), 0.0)
    mix_into(out, noise_burst(23, 0.01, 0.0012, highpass_hz=2500), 0.0, 0.9)
    return finish(out, -1.0, fade_in=0.0002, fade_out=0.03)


# The racket hit's pitch steps: step 0 is hit_racket itself; each step is two semitones higher, so
# a long, fast rally climbs an octave and a bit.
HIT_PITCH_STEPS = 8


def sfx_hit_racket_step(step):
    ratio = 2 ** (2 * step / 12)
    out = silence(0.15)
    mix_into(out, tone(1050.0 * ratio, 0.15, [(1.0, 1.0, 0.032), (2.7, 0.3, 0.01)], attack=0.0005,
                       glide_to=860.0 * ratio), 0.0)
    mix_into(out, noise_burst(23, 0.01, 0.0012, highpass_hz=2500), 0.0, 0.9)
    return finish(out, -1.0, fade_in=0.0002, fade_out=0.03)


def sfx_match_point():
    # A tense call before a serve that can end the match: three quick rising notes over a low
    # drone, then a bright held top note that wavers.
    out = silence(0.95)
    mix_into(out, tone(note("A3"), 0.9, TRIANGLEISH, attack=0.03), 0.0, 0.35)
    for i, name in enumerate(("E5", "A5", "C#6")):
        mix_into(out, tone(note(name), 0.16, SQUAREISH, attack=0.002), 0.09 * i, 0.55)
    mix_into(out, tone(note("E6"), 0.6, BELL, attack=0.004, vibrato=(7.0, 0.006)), 0.27, 0.8)
    return finish(out, -5.0, fade_out=0.12)


# The lobby's music: a calm loop of four bars (a I-vi-IV-V progression in C at 100 beats a minute),
# soft pads under a plucked arpeggio. It ends where it begins, so it loops without a seam.
MUSIC_BPM = 100.0
MUSIC_CHORDS = [("C4", "E4", "G4"), ("A3", "C4", "E4"), ("F3", "A3", "C4"), ("G3", "B3", "D4")]
PLUCK = [(1.0, 1.0, 0.28), (2.0, 0.25, 0.12), (3.0, 0.08, 0.06)]


def music_lobby():
    beat = 60.0 / MUSIC_BPM
    bar = 4 * beat
    length = bar * len(MUSIC_CHORDS)
    out = silence(length)
    for b, chord in enumerate(MUSIC_CHORDS):
        start = b * bar
        # The pad: the chord held for the bar, its notes swelling in and out.
        for name in chord:
            pad = tone(note(name), bar, [(1.0, 1.0, 2.5), (2.0, 0.15, 1.2)], attack=0.35)
            n = len(pad)
            for i in range(n):
                pad[i] *= math.sin(math.pi * i / n) ** 0.5
            mix_into(out, pad, start, 0.10)
        # The arpeggio: eighth notes up and down the chord an octave higher.
        order = [0, 1, 2, 1, 0, 1, 2, 1]
        for k, idx in enumerate(order):
            f = note(chord[idx]) * 2
            mix_into(out, tone(f, beat * 0.9, PLUCK, attack=0.004), start + k * beat / 2, 0.16)
    # Whatever rings past the loop's end comes round again at its start.
    n = int(round(length * RATE))
    head, tail = out[:n], out[n:]
    for i, v in enumerate(tail):
        head[i % n] += v
    return finish(head, -9.0, fade_in=0.0, fade_out=0.0)


def sfx_out_1():
    # The ball rushing past, falling in pitch.
    return finish(whoosh(101, 0.5, lambda u: 3200.0 * (350.0 / 3200.0) ** u, q=0.3, peak_at=0.35), -4.0)


def sfx_out_2():
    # A longer rush that rises and falls, for variety.
    return finish(whoosh(202, 0.6, lambda u: 500.0 + 2200.0 * math.sin(math.pi * u) ** 2, q=0.4, peak_at=0.45), -4.0)


def sfx_point_won():
    # Two bright notes up a fourth: the point is ours.
    out = silence(0.5)
    mix_into(out, tone(note("G5"), 0.22, BELL), 0.0, 0.8)
    mix_into(out, tone(note("C6"), 0.45, BELL), 0.1)
    return finish(out, -5.0, fade_out=0.05)


def sfx_point_lost():
    # A soft low pair falling a minor third: the point is theirs.
    out = silence(0.55)
    mix_into(out, tone(note("E4"), 0.25, TRIANGLEISH, attack=0.01), 0.0)
    mix_into(out, tone(note("C#4"), 0.4, TRIANGLEISH, attack=0.01, glide_to=note("C4")), 0.14)
    return finish(out, -6.0, fade_out=0.08)


def sfx_curve(grade):
    # A quick upward sweep that climbs higher and rings longer with each curve grade.
    start, top = [(note("C5"), note("G5")), (note("E5"), note("C6")), (note("G5"), note("G6"))][grade]
    length = 0.22 + 0.08 * grade
    out = silence(length + 0.1)
    mix_into(out, tone(start, length, SQUAREISH, attack=0.002, glide_to=top), 0.0, 0.7)
    mix_into(out, tone(top * 2, 0.15 + 0.05 * grade, BELL), length * 0.6, 0.25 + 0.1 * grade)
    return finish(out, -6.0 + grade, fade_out=0.04)


SOUNDS = {
    "ready": sfx_ready,
    "win": sfx_win,
    "defeat": sfx_defeat,
    "button": sfx_button,
    "hit_wall": sfx_hit_wall,
    "hit_racket": sfx_hit_racket,
    **{"hit_racket_%d" % k: (lambda k=k: sfx_hit_racket_step(k)) for k in range(1, HIT_PITCH_STEPS)},
    "out_1": sfx_out_1,
    "out_2": sfx_out_2,
    "point_won": sfx_point_won,
    "point_lost": sfx_point_lost,
    "curve_1": lambda: sfx_curve(0),
    "curve_2": lambda: sfx_curve(1),
    "curve_3": lambda: sfx_curve(2),
    "match_point": sfx_match_point,
    "lobby_music": music_lobby,
}


# ---------------------------------------------------------------------------------------------
# sound: WAV
# ---------------------------------------------------------------------------------------------

def to_pcm16(samples):
    return [max(-32767, min(32767, int(round(s * 32767)))) for s in samples]


def encode_wav(pcm):
    data = struct.pack("<%dh" % len(pcm), *pcm)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    return b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE" + \
        b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data


def decode_wav(blob):
    """(format fields, samples) of a 16-bit PCM WAV; raises ValueError when it is not one."""
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        cid, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise ValueError("no fmt or data chunk")
    if fmt[0] != 1 or fmt[5] != 16:
        raise ValueError("not 16-bit PCM")
    return fmt, list(struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2]))


# ---------------------------------------------------------------------------------------------
# pictures: canvas
# ---------------------------------------------------------------------------------------------

class Canvas:
    """RGBA pixels as floats 0..1 with straight (not premultiplied) alpha; y grows downwards."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def over(self, x, y, rgb, alpha):
        """Paints rgb at the given coverage over what is there ("source over")."""
        if alpha <= 0.0:
            return
        alpha = min(alpha, 1.0)
        p = self.px[y * self.width + x]
        out_a = alpha + p[3] * (1.0 - alpha)
        for c in range(3):
            p[c] = (rgb[c] * alpha + p[c] * p[3] * (1.0 - alpha)) / out_a
        p[3] = out_a

    def layer(self, mask, colour_at, strength=1.0):
        """Paints a whole coverage mask (a list per pixel) in colour_at(x, y)."""
        w = self.width
        for i, m in enumerate(mask):
            if m > 0.0:
                x, y = i % w, i // w
                self.over(x, y, colour_at(x, y), m * strength)

    def rows(self):
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                for v in self.px[y * self.width + x]:
                    row.append(max(0, min(255, int(round(v * 255)))))
            yield bytes(row)


def disc_coverage(d, radius):
    """Coverage of a pixel whose centre is d from the centre of a disc: a one-pixel soft edge."""
    return max(0.0, min(1.0, radius - d + 0.5))


def dilate(mask, width, height, radius):
    """Square max filter (separable): grows a mask by radius pixels, keeping block corners square."""
    def pass_1d(src, length, count, stride, step):
        out = [0.0] * len(src)
        for line in range(count):
            base = line * stride
            vals = [src[base + k * step] for k in range(length)]
            for k in range(length):
                lo, hi = max(0, k - radius), min(length, k + radius + 1)
                out[base + k * step] = max(vals[lo:hi])
        return out
    rows = pass_1d(mask, width, height, width, 1)
    return pass_1d(rows, height, width, 1, width)


def blur(mask, width, height, radius, passes=3):
    """Box blur repeated: close to a Gaussian of the same reach, in linear time."""
    def pass_1d(src, length, count, stride, step):
        out = [0.0] * len(src)
        span = 2 * radius + 1
        for line in range(count):
            base = line * stride
            vals = [src[base + k * step] for k in range(length)]
            acc = sum(vals[0:min(length, radius + 1)])
            for k in range(length):
                out[base + k * step] = acc / span
                add, sub = k + radius + 1, k - radius
                if add < length:
                    acc += vals[add]
                if sub >= 0:
                    acc -= vals[sub]
        return out
    m = mask
    for _ in range(passes):
        m = pass_1d(m, width, height, width, 1)
        m = pass_1d(m, height, width, 1, width)
    return m


def shift(mask, width, height, dx, dy):
    out = [0.0] * len(mask)
    for y in range(height):
        sy = y - dy
        if 0 <= sy < height:
            for x in range(width):
                sx = x - dx
                if 0 <= sx < width:
                    out[y * width + x] = mask[sy * width + sx]
    return out


def lerp_colour(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[c] + (b[c] - a[c]) * t for c in range(3))


def hex_colour(h):
    return tuple(int(h[i:i + 2], 16) / 255 for i in (1, 3, 5))


# ---------------------------------------------------------------------------------------------
# pictures: a bold blocky pixel font, seven blocks tall, verticals two blocks thick
# ---------------------------------------------------------------------------------------------

GLYPHS = {
    "C": [".####.", "##..##", "##....", "##....", "##....", "##..##", ".####."],
    "U": ["##..##", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."],
    "R": ["#####.", "##..##", "##..##", "#####.", "##.##.", "##..##", "##..##"],
    "V": ["##...##", "##...##", ".##.##.", ".##.##.", "..###..", "..###..", "...#..."],
    "E": ["######", "##....", "##....", "#####.", "##....", "##....", "######"],
    "P": ["#####.", "##..##", "##..##", "#####.", "##....", "##....", "##...."],
    "O": [".####.", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."],
    "W": ["##...##", "##...##", "##...##", "##.#.##", "#######", "###.###", "##...##"],
    "S": [".#####", "##....", "##....", ".####.", "....##", "....##", "#####."],
    "!": ["##", "##", "##", "##", "##", "..", "##"],
    " ": ["...", "...", "...", "...", "...", "...", "..."],
}
GLYPH_ROWS = 7


def text_cells(text):
    """The text as a set of filled (column, row) blocks, and its width in blocks."""
    cells, col = set(), 0
    for i, ch in enumerate(text):
        rows = GLYPHS[ch]
        for r, line in enumerate(rows):
            for c, mark in enumerate(line):
                if mark == "#":
                    cells.add((col + c, r))
        col += len(rows[0]) + (1 if i + 1 < len(text) else 0)
    return cells, col


def text_mask(canvas, text, block_w, block_h, slant, supersample=4):
    """Coverage of the text, centred, leaning right by `slant` pixels per pixel of height.

    Returns (mask, top, text height): blocks may be any fraction of a pixel wide, so every pixel
    is sampled supersample × supersample times.
    """
    cells, cols = text_cells(text)
    w, h = canvas.width, canvas.height
    text_h = GLYPH_ROWS * block_h
    text_w = cols * block_w + slant * text_h
    left, top = (w - text_w) / 2, (h - text_h) / 2
    mask = [0.0] * (w * h)
    n = supersample
    for y in range(max(0, int(top) - 1), min(h, int(top + text_h) + 2)):
        for x in range(max(0, int(left) - 1), min(w, int(left + text_w) + 2)):
            hits = 0
            for sy in range(n):
                ly = y + (sy + 0.5) / n - top
                if not 0 <= ly < text_h:
                    continue
                row = int(ly // block_h)
                lean = slant * (text_h - ly)
                for sx in range(n):
                    lx = x + (sx + 0.5) / n - left - lean
                    if lx >= 0 and (int(lx // block_w), row) in cells:
                        hits += 1
            if hits:
                mask[y * w + x] = hits / (n * n)
    return mask, top, text_h


# ---------------------------------------------------------------------------------------------
# pictures: the match screen's
# ---------------------------------------------------------------------------------------------

# The curve notices get taller and hotter with the grade: yellow, orange, then white-hot red.
NOTICES = {
    "notice_curve": dict(text="CURVE!", size=(520, 150), block_h=12.5, top="#FFF7B0", bottom="#FFC21A",
                         outline="#3A2400", glow="#FFD24A", glow_strength=0.35, core=None),
    "notice_power_curve": dict(text="POWER CURVE!", size=(600, 150), block_h=14.0, top="#FFE08A", bottom="#FF6A00",
                               outline="#3A1000", glow="#FF7A1A", glow_strength=0.55, core=None),
    "notice_super_curve": dict(text="SUPER CURVE!", size=(640, 150), block_h=15.5, top="#FFFFFF", bottom="#FF1E3C",
                               outline="#2A0010", glow="#FF2A5A", glow_strength=0.8, core="#FFB040"),
}
SLANT = 0.18
MARGIN = 16  # pixels kept clear left and right for the outline and glow


def draw_notice(notice):
    width, height = notice["size"]
    canvas = Canvas(width, height)
    _, cols = text_cells(notice["text"])
    block_h = notice["block_h"]
    # As wide as the picture allows, never wider than tall.
    block_w = min(block_h, (width - 2 * MARGIN - SLANT * GLYPH_ROWS * block_h) / cols)
    fill, top, text_h = text_mask(canvas, notice["text"], block_w, block_h, SLANT)
    outline = dilate(fill, width, height, 4)
    glow = blur(dilate(fill, width, height, 6), width, height, 4)
    shadow = shift(outline, width, height, 3, 4)

    top_c, bottom_c = hex_colour(notice["top"]), hex_colour(notice["bottom"])
    core = hex_colour(notice["core"]) if notice["core"] else None

    def fill_colour(_x, y):
        v = (y - top) / text_h
        c = lerp_colour(top_c, bottom_c, v)
        if core and 0.35 < v < 0.6:
            # A molten band across the middle of the hottest grade.
            c = lerp_colour(c, core, 0.6 * math.sin(math.pi * (v - 0.35) / 0.25))
        if v < 0.14:
            c = lerp_colour(c, (1.0, 1.0, 1.0), 0.55)  # the shine along the top edge of each letter
        return c

    canvas.layer(glow, lambda x, y: hex_colour(notice["glow"]), notice["glow_strength"])
    canvas.layer(shadow, lambda x, y: (0.0, 0.0, 0.0), 0.45)
    canvas.layer(outline, lambda x, y: hex_colour(notice["outline"]))
    canvas.layer(fill, fill_colour)
    return canvas


def heart_inside(x, y):
    """The classic heart curve (x² + y² − 1)³ − x² y³ ≤ 0, y up, about 2.3 wide."""
    a = x * x + y * y - 1.0
    return a * a * a - x * x * y * y * y <= 0.0


def draw_life():
    # A white heart with a dark rim: the HUD tints it with each side's colour.
    size, n = 52, 4
    canvas = Canvas(size, size)
    scale = 2.55 / size  # heart units per pixel, leaving room for the rim
    for py in range(size):
        for px in range(size):
            fill = rim = 0
            for sy in range(n):
                for sx in range(n):
                    hx = ((px + (sx + 0.5) / n) - size / 2) * scale
                    hy = (size / 2 - (py + (sy + 0.5) / n)) * scale + 0.12
                    if heart_inside(hx / 0.86, hy / 0.86):
                        fill += 1
                    elif heart_inside(hx, hy):
                        rim += 1
            if rim:
                canvas.over(px, py, (0.22, 0.22, 0.25), rim / (n * n))
            if fill:
                v = py / size
                c = lerp_colour((1.0, 1.0, 1.0), (0.74, 0.74, 0.78), (v - 0.2) / 0.7)
                # A highlight on the upper left lobe.
                hx, hy = px + 0.5 - size * 0.33, py + 0.5 - size * 0.32
                c = lerp_colour(c, (1.0, 1.0, 1.0), 3.0 * (1.0 - hx * hx / 25.0 - hy * hy / 12.0))
                canvas.over(px, py, c, fill / (n * n))
    return canvas


def draw_life_outline():
    # What a lost heart leaves: the heart's outline alone, white for the HUD's tint, hollow inside.
    size, n = 52, 4
    canvas = Canvas(size, size)
    scale = 2.55 / size
    for py in range(size):
        for px in range(size):
            line = 0
            for sy in range(n):
                for sx in range(n):
                    hx = ((px + (sx + 0.5) / n) - size / 2) * scale
                    hy = (size / 2 - (py + (sy + 0.5) / n)) * scale + 0.12
                    if heart_inside(hx, hy) and not heart_inside(hx / 0.84, hy / 0.84):
                        line += 1
            if line:
                canvas.over(px, py, (1.0, 1.0, 1.0), line / (n * n))
    return canvas


def draw_joystick_base():
    # A ring with a faint floor and four arrows pointing the ways the racket goes.
    size = 260
    canvas = Canvas(size, size)
    c = size / 2
    outer, inner = 127.0, 113.0
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            d = math.hypot(dx, dy)
            floor = disc_coverage(d, inner)
            if floor:
                canvas.over(x, y, (1.0, 1.0, 1.0), 0.28 * floor)
            ring = disc_coverage(d, outer) - floor
            if ring > 0:
                canvas.over(x, y, (1.0, 1.0, 1.0), ring)
            # Arrows: a triangle 22 px wide and 14 deep, its tip 12 px inside the ring.
            ax, ay = abs(dx), abs(dy)
            along, across = (ax, ay) if ax > ay else (ay, ax)
            depth = inner - 12.0 - along
            if 0.0 <= depth <= 14.0 and across <= 11.0 * depth / 14.0:
                canvas.over(x, y, (1.0, 1.0, 1.0), 0.85)
    return canvas


def draw_joystick_knob():
    # A domed disc: lighter towards the top left, with a rim.
    size = 120
    canvas = Canvas(size, size)
    c = size / 2
    radius = 57.0
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            d = math.hypot(dx, dy)
            cover = disc_coverage(d, radius)
            if not cover:
                continue
            light = math.hypot(dx + 18.0, dy + 18.0) / (radius * 1.6)
            col = lerp_colour((1.0, 1.0, 1.0), (0.72, 0.74, 0.8), light)
            if d > radius - 5.0:
                col = lerp_colour(col, (0.55, 0.57, 0.62), min(1.0, d - (radius - 5.0)))
            canvas.over(x, y, col, cover)
    return canvas


# ---------------------------------------------------------------------------------------------
# pictures: the lobby's, drawn from signed distances (negative inside, in pixels)
# ---------------------------------------------------------------------------------------------

WHITE = (1.0, 1.0, 1.0)
ICE = (0.70, 0.87, 1.0)  # the light blue of the lobby's accents


def paint(canvas, dist, rgb, alpha=1.0, n=4):
    """Paints the shape dist(x, y) <= 0 in rgb, supersampled n × n where an edge crosses a pixel.

    A pixel whose centre is more than its half-diagonal from the edge is wholly in or out, so
    only the edge is sampled. alpha may be a function of the point, for gradients along a shape.
    """
    colour = rgb if callable(rgb) else (lambda _x, _y: rgb)
    strength = alpha if callable(alpha) else (lambda _x, _y: alpha)
    for y in range(canvas.height):
        for x in range(canvas.width):
            cx, cy = x + 0.5, y + 0.5
            d = dist(cx, cy)
            if d >= 0.75:
                continue
            if d <= -0.75:
                cover = 1.0
            else:
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if dist(x + (sx + 0.5) / n, y + (sy + 0.5) / n) <= 0.0:
                            hits += 1
                if not hits:
                    continue
                cover = hits / (n * n)
            canvas.over(x, y, colour(cx, cy), cover * strength(cx, cy))


def sd_round_rect(cx, cy, half_w, half_h, radius):
    def dist(x, y):
        qx, qy = abs(x - cx) - half_w + radius, abs(y - cy) - half_h + radius
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
    return dist


def sd_segment(ax, ay, bx, by, half_width):
    """A stroke with round caps from a to b."""
    vx, vy = bx - ax, by - ay
    length2 = vx * vx + vy * vy

    def dist(x, y):
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / length2))
        return math.hypot(x - ax - t * vx, y - ay - t * vy) - half_width
    return dist


def sd_arc(cx, cy, radius, half_width, start, end):
    """A stroke with round caps along a circle, from angle start to end (radians, clockwise on
    screen since y grows downwards)."""
    ends = [(cx + radius * math.cos(a), cy + radius * math.sin(a)) for a in (start, end)]

    def dist(x, y):
        a = math.atan2(y - cy, x - cx)
        while a < start:
            a += 2 * math.pi
        if a <= end:
            return abs(math.hypot(x - cx, y - cy) - radius) - half_width
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - half_width
    return dist


def sd_convex(points):
    """A convex polygon, corners clockwise on screen; outside, the distance to the nearest edge's
    line, which is exact enough within the one pixel that anti-aliasing looks at."""
    edges = []
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        length = math.hypot(bx - ax, by - ay)
        edges.append((ax, ay, (by - ay) / length, (ax - bx) / length))  # outward normal

    def dist(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    return dist


def sd_outline(dist, half_width):
    return lambda x, y: abs(dist(x, y)) - half_width


def sd_union(*parts):
    return lambda x, y: min(p(x, y) for p in parts)


def sd_cut(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


def draw_flag_cell(selected):
    # The flag covers all but a 5-pixel border, so the border carries the look: a hairline for a
    # plain cell; for the chosen one the whole border solid light blue inside a white edge, which
    # reads at a glance among eighty flags.
    canvas = Canvas(100, 68)
    cell = sd_round_rect(50.0, 34.0, 48.5, 32.5, 11.0)
    if selected:
        paint(canvas, cell, ICE, 1.0)
        paint(canvas, sd_outline(sd_round_rect(50.0, 34.0, 47.5, 31.5, 10.5), 1.5), WHITE)
    else:
        paint(canvas, cell, WHITE, 0.10)
        paint(canvas, sd_outline(sd_round_rect(50.0, 34.0, 47.5, 31.5, 10.0), 1.25), (0.55, 0.68, 0.86))
    return canvas


# The slash across a switched-off icon, and the clearance cut around it in what it crosses.
SLASH = sd_segment(22.0, 20.0, 80.0, 80.0, 3.5)
SLASH_GAP = sd_segment(22.0, 20.0, 80.0, 80.0, 8.0)
OFF_ALPHA = 0.55  # what a switched-off icon crosses out is dimmed, the slash itself is not


def speaker():
    box = sd_round_rect(24.0, 50.0, 8.0, 10.0, 2.5)
    cone = sd_convex([(28.0, 40.0), (50.0, 22.0), (50.0, 78.0), (28.0, 60.0)])
    return lambda x, y: min(box(x, y), cone(x, y) - 1.5)  # the -1.5 rounds the cone's corners


def draw_icon_sfx(on):
    canvas = Canvas(100, 100)
    if on:
        paint(canvas, speaker(), WHITE)
        for radius in (14.0, 26.0):
            paint(canvas, sd_arc(52.0, 50.0, radius, 3.25, -0.85, 0.85), ICE)
    else:
        paint(canvas, sd_cut(speaker(), SLASH_GAP), WHITE, OFF_ALPHA)
        paint(canvas, SLASH, WHITE)
    return canvas


def phone():
    body = sd_outline(sd_round_rect(50.0, 50.0, 15.0, 27.0, 6.5), 2.5)
    earpiece = sd_segment(46.0, 30.0, 54.0, 30.0, 1.5)
    button = lambda x, y: math.hypot(x - 50.0, y - 69.5) - 3.0
    return sd_union(body, earpiece, button)


def draw_icon_vibrate(on):
    canvas = Canvas(100, 100)
    if on:
        paint(canvas, phone(), WHITE)
        # Two short strokes either side, the outer ones shorter: the buzz fading away.
        for x, half in ((24.0, 11.0), (13.0, 6.5)):
            for side in (x, 100.0 - x):
                paint(canvas, sd_segment(side, 50.0 - half, side, 50.0 + half, 2.75), ICE)
    else:
        paint(canvas, sd_cut(phone(), SLASH_GAP), WHITE, OFF_ALPHA)
        paint(canvas, SLASH, WHITE)
    return canvas


def pointer_arrow():
    # A mouse pointer: the arrow's outline with its short tail.
    head = sd_outline(sd_convex([(64.0, 59.0), (47.0, 59.0), (36.0, 70.0), (36.0, 22.0)]), 2.5)
    tail = sd_segment(49.0, 61.0, 57.0, 77.0, 2.75)
    return sd_union(head, tail)


def draw_icon_pointer(on):
    # The racket follows the pointer: the arrow over a small racket frame.
    canvas = Canvas(100, 100)
    frame = sd_outline(sd_round_rect(50.0, 56.0, 30.0, 24.0, 3.0), 2.0)
    if on:
        paint(canvas, frame, ICE)
        paint(canvas, pointer_arrow(), WHITE)
    else:
        paint(canvas, sd_cut(sd_union(frame, pointer_arrow()), SLASH_GAP), WHITE, OFF_ALPHA)
        paint(canvas, SLASH, WHITE)
    return canvas


def draw_spinner():
    # A faint track and a bright arc whose tail fades into it. The panel turns the picture
    # anticlockwise, so the bright head is the arc's anticlockwise end, at the top.
    size = 170
    canvas = Canvas(size, size)
    c, radius, half = size / 2, 70.0, 8.0
    paint(canvas, sd_outline(lambda x, y: math.hypot(x - c, y - c) - radius, half), ICE, 0.22)
    head, sweep = -math.pi / 2, math.pi * 1.4

    def brightness(x, y):
        behind = (math.atan2(y - c, x - c) - head) % (2 * math.pi)
        if behind > sweep + (2 * math.pi - sweep) / 2:
            return 1.0  # the head's round cap, just ahead of it
        return 1.0 - min(1.0, behind / sweep)

    paint(canvas, sd_arc(c, c, radius, half, head, head + sweep), lambda x, y: lerp_colour(ICE, WHITE, brightness(x, y)),
          lambda x, y: min(1.0, brightness(x, y) / 0.4))
    return canvas


# The player's racket as the match's renderer draws it (its "glowing edges" look with a rim), in
# two white layers the sensitivity test tints with the match racket's own colours. Distances are
# in the racket's world units: it is RACKET_SIDE across in the match (tuning_match.csv), and its
# rim is RACKET_RIM wide wherever it stands.
RACKET_PX = 176
RACKET_MARGIN = 1  # clear pixels round the racket, as every picture has a clear ground
RACKET_SIDE = 1.1
RACKET_RIM = 0.055


def racket_edge_distance(x, y):
    """World units from a pixel centre to the racket's nearest edge; negative outside it."""
    inner = RACKET_PX - 2 * RACKET_MARGIN
    lo, hi = RACKET_MARGIN, RACKET_PX - RACKET_MARGIN
    px = min(x + 0.5 - lo, hi - x - 0.5, y + 0.5 - lo, hi - y - 0.5)
    return px * RACKET_SIDE / inner


def racket_rim_coverage(e):
    # Solid to the rim's width, then smoothed over a pixel and a half as the renderer smooths it.
    pixel = RACKET_SIDE / (RACKET_PX - 2 * RACKET_MARGIN)
    t = min(max((e - RACKET_RIM) / (1.5 * pixel), 0.0), 1.0)
    return 1.0 - t * t * (3.0 - 2.0 * t)


def draw_racket_body():
    # The see-through body, denser towards the edges as the glow rises there. Under the rim, which
    # hides it, it is solid.
    canvas = Canvas(RACKET_PX, RACKET_PX)
    for y in range(RACKET_PX):
        for x in range(RACKET_PX):
            e = racket_edge_distance(x, y)
            if e <= 0.0:
                continue
            glow = math.exp(-e * 9.0)
            canvas.over(x, y, WHITE, 1.0 if e <= RACKET_RIM else 0.45 + 0.35 * glow)
    return canvas


def draw_racket_rim():
    canvas = Canvas(RACKET_PX, RACKET_PX)
    for y in range(RACKET_PX):
        for x in range(RACKET_PX):
            e = racket_edge_distance(x, y)
            if e > 0.0:
                canvas.over(x, y, WHITE, racket_rim_coverage(e))
    return canvas


PICTURES = {
    "life": draw_life,
    "life_outline": draw_life_outline,
    "notice_curve": lambda: draw_notice(NOTICES["notice_curve"]),
    "notice_power_curve": lambda: draw_notice(NOTICES["notice_power_curve"]),
    "notice_super_curve": lambda: draw_notice(NOTICES["notice_super_curve"]),
    "joystick_base": draw_joystick_base,
    "joystick_knob": draw_joystick_knob,
    "flag_bg": lambda: draw_flag_cell(False),
    "flag_select_bg": lambda: draw_flag_cell(True),
    "icon_sfx_on": lambda: draw_icon_sfx(True),
    "icon_sfx_off": lambda: draw_icon_sfx(False),
    "icon_vibrate_on": lambda: draw_icon_vibrate(True),
    "icon_vibrate_off": lambda: draw_icon_vibrate(False),
    "icon_pointer_on": lambda: draw_icon_pointer(True),
    "icon_pointer_off": lambda: draw_icon_pointer(False),
    "spinner": draw_spinner,
    "racket_body": draw_racket_body,
    "racket_rim": draw_racket_rim,
}


# ---------------------------------------------------------------------------------------------
# pictures: PNG
# ---------------------------------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def encode_png(canvas):
    """8-bit RGBA, no interlace; each row filtered with "Sub", which suits smooth fills."""
    raw = bytearray()
    for row in canvas.rows():
        raw.append(1)
        prev = [0, 0, 0, 0]
        for i, v in enumerate(row):
            raw.append((v - prev[i % 4]) & 0xFF)
            prev[i % 4] = v
    ihdr = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return PNG_SIGNATURE + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
        png_chunk(b"IEND", b"")


def decode_png(blob):
    """(width, height, RGBA bytes) of an 8-bit RGBA PNG without interlace; ValueError otherwise."""
    if blob[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG file")
    pos, idat, ihdr = 8, bytearray(), None
    while pos + 12 <= len(blob):
        size = struct.unpack(">I", blob[pos:pos + 4])[0]
        kind, body = blob[pos + 4:pos + 8], blob[pos + 8:pos + 8 + size]
        if struct.unpack(">I", blob[pos + 8 + size:pos + 12 + size])[0] != zlib.crc32(kind + body) & 0xFFFFFFFF:
            raise ValueError("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    if not ihdr or ihdr[2:] != (8, 6, 0, 0, 0):
        raise ValueError("not 8-bit RGBA without interlace")
    width, height = ihdr[0], ihdr[1]
    raw, stride, bpp = zlib.decompress(bytes(idat)), ihdr[0] * 4, 4
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise ValueError("unknown row filter %d" % kind)
        out += line
        prev = line
    return width, height, bytes(out)


# ---------------------------------------------------------------------------------------------
# files and checks
# ---------------------------------------------------------------------------------------------

SOUNDS_README = """# Sounds

The game's sound effects: 16-bit mono WAV files at 44.1 kHz.

Generated by `tools/make_assets.py`; do not edit them by hand. Change the script and run
`python3 tools/make_assets.py`, then `python3 tools/make_assets.py --check` to confirm.

Source and licence: our own, synthesised from code in this repository; no recorded or third-party
material.

| File | Plays when |
|---|---|
| ready.wav | a round is set up and the serve is about to come |
| win.wav | the match is won |
| defeat.wav | the match is lost |
| button.wav | a lobby button is pressed |
| hit_wall.wav | the ball hits a side wall |
| hit_racket.wav | the ball hits a racket |
| hit_racket_1.wav … hit_racket_7.wav | the same, each two semitones higher: the hit climbs with the ball's speed and the combo |
| out_1.wav, out_2.wav | the ball gets past a racket (one of the two, at random) |
| point_won.wav, point_lost.wav | with it, a point that does not end the match: the player's, the opponent's |
| curve_1.wav, curve_2.wav, curve_3.wav | the player's curve shot of each grade, each higher than the last |
| match_point.wav | a round is set up whose point can end the match |
| lobby_music.wav | in the lobby while the sound option is on, looped (four bars; its end runs into its start) |
"""

UI_README = """# UI

Pictures of the match screen's display and the lobby: 8-bit RGBA PNG files.

Generated by `tools/make_assets.py`; do not edit them by hand. Change the script and run
`python3 tools/make_assets.py`, then `python3 tools/make_assets.py --check` to confirm.

Source and licence: our own, drawn from code in this repository (the lettering is a pixel font
defined in the script); no third-party material.

| File | Size | What |
|---|---|---|
| life.png | 52 × 52 | one life; white, tinted by the display with each side's colour |
| life_outline.png | 52 × 52 | the outline a lost life leaves behind it, tinted alike |
| notice_curve.png | 520 × 150 | "CURVE!", the first curve grade |
| notice_power_curve.png | 600 × 150 | "POWER CURVE!", the second grade |
| notice_super_curve.png | 640 × 150 | "SUPER CURVE!", the third grade |
| joystick_base.png | 260 × 260 | the on-screen joystick's ring; white, faded by the display |
| joystick_knob.png | 120 × 120 | the joystick's knob |
| flag_bg.png | 100 × 68 | a cell of the lobby's flag grid, behind its flag |
| flag_select_bg.png | 100 × 68 | the same cell when its flag is the chosen one |
| icon_sfx_on.png | 100 × 100 | the options' sound switch, on: a speaker with sound waves |
| icon_sfx_off.png | 100 × 100 | the sound switch, off: the speaker crossed out |
| icon_vibrate_on.png | 100 × 100 | the vibration switch, on: a phone with buzz marks |
| icon_vibrate_off.png | 100 × 100 | the vibration switch, off: the phone crossed out |
| icon_pointer_on.png | 100 × 100 | the racket-follows-the-pointer switch, on: a pointer over a racket |
| icon_pointer_off.png | 100 × 100 | the same switch, off: crossed out |
| spinner.png | 170 × 170 | the matchmaking wait: a faint ring with a bright arc, turned by the panel |
| racket_body.png | 176 × 176 | the sensitivity test's racket: its see-through body, white, tinted with the match racket's colour |
| racket_rim.png | 176 × 176 | the same racket's rim, white, tinted with the match racket's rim colour |
"""


def outputs():
    """Every file this script makes: (path relative to the resource root, kind, maker)."""
    files = [("Sounds/README.md", "text", lambda: SOUNDS_README), ("UI/README.md", "text", lambda: UI_README)]
    files += [("Sounds/%s.wav" % name, "wav", make) for name, make in SOUNDS.items()]
    files += [("UI/%s.png" % name, "png", make) for name, make in PICTURES.items()]
    return files


def encode(kind, made):
    if kind == "wav":
        return encode_wav(to_pcm16(made))
    if kind == "png":
        return encode_png(made)
    return made.encode("utf-8")


def differences(kind, made, committed):
    """Why a committed file does not match what the script makes now; "" when it matches."""
    try:
        if kind == "text":
            return "" if committed.decode("utf-8") == made else "text differs"
        if kind == "wav":
            fmt, samples = decode_wav(committed)
            want = to_pcm16(made)
            if fmt != (1, 1, RATE, RATE * 2, 2, 16):
                return "format %r, expected 16-bit mono PCM at %d Hz" % (fmt, RATE)
            if len(samples) != len(want):
                return "%d samples, expected %d" % (len(samples), len(want))
            worst = max((abs(a - b) for a, b in zip(samples, want)), default=0)
            return "" if worst <= 1 else "samples differ by up to %d" % worst
        width, height, pixels = decode_png(committed)
        if (width, height) != (made.width, made.height):
            return "%d x %d, expected %d x %d" % (width, height, made.width, made.height)
        want = b"".join(made.rows())
        worst = max((abs(a - b) for a, b in zip(pixels, want)), default=0)
        return "" if worst <= 1 else "pixels differ by up to %d levels" % worst
    except (ValueError, zlib.error, struct.error, UnicodeDecodeError) as e:
        return "does not decode: %s" % e


# ---------------------------------------------------------------------------------------------
# command line
# ---------------------------------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description="Makes the game's sound effects and HUD pictures.")
    parser.add_argument("--check", action="store_true", help="compare the files with what the script makes")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent / "resources",
                        help="resource root (default: the repository's resources folder)")
    args = parser.parse_args(argv)

    failures = 0
    for rel, kind, make in outputs():
        path = args.out / rel
        made = make()
        if args.check:
            if not path.is_file():
                print("missing: %s" % path, file=sys.stderr)
                failures += 1
                continue
            why = differences(kind, made, path.read_bytes())
            if why:
                print("differs: %s: %s" % (path, why), file=sys.stderr)
                failures += 1
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(encode(kind, made))
            print("wrote %s" % path)
    if args.check:
        if failures:
            print("%d file(s) out of date: run python3 tools/make_assets.py" % failures, file=sys.stderr)
            return 1
        print("all generated files match")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
