#!/usr/bin/env python3
"""Measure every computer level against every simulated player and chart the win rates.

Runs swerve-sim once per (player, level) cell with --json, prints a markdown table of the
player's win rate, mean points (player : computer) and mean match length in game seconds, and
draws a line chart of win rate per level, one line per player, as a PNG.

    tools/plot_difficulty.py                      # 200 matches per cell, seed 1
    tools/plot_difficulty.py --matches 50 --png '' # quicker, no chart

Python standard library only: the PNG is written by hand (zlib + struct) and its labels use
a small built-in bitmap font, so the script runs wherever the simulator does.
"""

import argparse
import concurrent.futures
import json
import os
import struct
import subprocess
import sys
import zlib

LEVELS = ["VeryEasy", "Easy", "Normal", "Hard", "VeryHard", "Hell", "NightMare", "Impossible"]
SHORT = ["VE", "E", "N", "H", "VH", "HELL", "NM", "IMP"]
BOTS = ["tracker", "curver", "idle"]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---- measuring ---------------------------------------------------------------------------------

def run_cell(sim, resources, bot, level, matches, seed):
    cmd = [sim, "--json", "--matches", str(matches), "--player", bot, "--level", level, "--seed", str(seed)]
    if resources:
        cmd += ["--resources", resources]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    records = [json.loads(line) for line in proc.stdout.splitlines() if line.startswith("{")]
    if proc.returncode != 0 or len(records) != matches:
        # A match that never ends (the simulator gives up after an hour of game time) lands here.
        raise RuntimeError(f"{' '.join(cmd)} failed (exit {proc.returncode}, {len(records)} of {matches} "
                           f"matches):\n{proc.stderr.strip()}")
    n = len(records)
    return {
        "win": 100.0 * sum(r["outcome"] == "win" for r in records) / n,
        "pointsFor": sum(r["pointsFor"] for r in records) / n,
        "pointsAgainst": sum(r["pointsAgainst"] for r in records) / n,
        "seconds": sum(r["gameSeconds"] for r in records) / n,
    }


def measure(args, bots):
    cells = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run_cell, args.sim, args.resources, bot, level, args.matches, args.seed): (bot, level)
                   for bot in bots for level in LEVELS}
        for future in concurrent.futures.as_completed(futures):
            cells[futures[future]] = future.result()
    return cells


def markdown(cells, bots):
    head = "| Level | " + " | ".join(f"{b} win | {b} points | {b} s" for b in bots) + " |"
    rule = "|---|" + "---:|---:|---:|" * len(bots)
    lines = [head, rule]
    for level in LEVELS:
        row = [level]
        for bot in bots:
            c = cells[(bot, level)]
            row += [f"{c['win']:.1f} %", f"{c['pointsFor']:.2f} : {c['pointsAgainst']:.2f}", f"{c['seconds']:.0f}"]
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


# ---- drawing -----------------------------------------------------------------------------------

# 5 x 7 glyphs of the few characters the chart uses, row by row ('#' is ink).
FONT = {
    "0": (".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."),
    "1": ("..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "2": (".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"),
    "3": ("####.", "....#", "....#", ".###.", "....#", "....#", "####."),
    "4": ("...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."),
    "5": ("#####", "#....", "####.", "....#", "....#", "#...#", ".###."),
    "6": ("..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."),
    "7": ("#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."),
    "8": (".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."),
    "9": (".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."),
    "%": ("##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"),
    " ": (".....", ".....", ".....", ".....", ".....", ".....", "....."),
    "A": (".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "B": ("####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."),
    "C": (".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."),
    "D": ("###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."),
    "E": ("#####", "#....", "#....", "####.", "#....", "#....", "#####"),
    "G": (".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"),
    "H": ("#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "I": (".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "K": ("#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"),
    "L": ("#....", "#....", "#....", "#....", "#....", "#....", "#####"),
    "M": ("#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"),
    "N": ("#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"),
    "O": (".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "P": ("####.", "#...#", "#...#", "####.", "#....", "#....", "#...."),
    "R": ("####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"),
    "S": (".####", "#....", "#....", ".###.", "....#", "....#", "####."),
    "T": ("#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."),
    "U": ("#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "V": ("#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."),
    "W": ("#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"),
    "Y": ("#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."),
}
WHITE, GRID, AXIS, TEXT = (255, 255, 255), (225, 225, 225), (90, 90, 90), (40, 40, 40)
COLOURS = {"tracker": (31, 119, 180), "curver": (214, 39, 40), "idle": (120, 120, 120)}


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = bytearray(WHITE * (width * height))

    def dot(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = 3 * (y * self.w + x)
            self.px[i:i + 3] = bytes(colour)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                self.dot(x, y, colour)

    def line(self, x0, y0, x1, y1, colour, width=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        r = width // 2
        for i in range(steps + 1):
            t = i / steps
            x, y = round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t)
            self.rect(x - r, y - r, x + r, y + r, colour)

    def text(self, x, y, s, colour, scale=2):
        for ch in s.upper():
            glyph = FONT.get(ch, FONT[" "])
            for row in range(7):
                for col in range(5):
                    if glyph[row][col] == "#":
                        self.rect(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                                  y + row * scale + scale - 1, colour)
            x += 6 * scale

    def png(self, path):
        raw = b"".join(b"\x00" + bytes(self.px[3 * y * self.w:3 * (y + 1) * self.w]) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def chart(cells, bots, path):
    c = Canvas(900, 520)
    left, right, top, bottom = 90, 870, 30, 440
    y_of = lambda win: bottom - (bottom - top) * win / 100.0
    x_of = lambda i: left + (right - left) * i / (len(LEVELS) - 1)
    for win in range(0, 101, 10):
        c.line(left, y_of(win), right, y_of(win), GRID)
        if win % 20 == 0:
            label = f"{win}%"
            c.text(left - 12 - 12 * len(label), int(y_of(win)) - 7, label, TEXT)
    for i, name in enumerate(SHORT):
        c.line(x_of(i), top, x_of(i), bottom, GRID)
        c.text(int(x_of(i)) - 6 * len(name), bottom + 12, name, TEXT)
    c.line(left, top, left, bottom, AXIS)
    c.line(left, bottom, right, bottom, AXIS)
    for bot in bots:
        points = [(x_of(i), y_of(cells[(bot, level)]["win"])) for i, level in enumerate(LEVELS)]
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            c.line(x0, y0, x1, y1, COLOURS[bot], width=3)
        for x, y in points:
            c.rect(x - 4, y - 4, x + 4, y + 4, COLOURS[bot])
    x = left
    for bot in bots:
        c.rect(x, 482, x + 20, 494, COLOURS[bot])
        c.text(x + 28, 481, bot, TEXT)
        x += 40 + 12 * len(bot) + 40
    c.text(x + 20, 481, "PLAYER WIN RATE", AXIS)
    c.png(path)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--sim", default=os.path.join(ROOT, "build", "release", "swerve-sim"), help="the simulator")
    p.add_argument("--resources", default=None, help="resources folder handed to the simulator")
    p.add_argument("--matches", type=int, default=200, help="matches per cell (default 200)")
    p.add_argument("--seed", type=int, default=1, help="seed of every run (default 1)")
    p.add_argument("--bots", default=",".join(BOTS), help="players, comma-separated (default all three)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="simulators run at once")
    p.add_argument("--png", default=os.path.join(ROOT, "docs", "difficulty.png"), help="chart to write; '' for none")
    args = p.parse_args()
    bots = [b for b in args.bots.split(",") if b]
    unknown = [b for b in bots if b not in COLOURS]
    if unknown or args.matches < 1:
        p.error(f"unknown player {unknown[0]}" if unknown else "--matches needs 1 or more")
    if not os.access(args.sim, os.X_OK):
        p.error(f"no simulator at {args.sim}; build it (cmake --build --preset release --target swerve-sim) "
                "or pass --sim")
    try:
        cells = measure(args, bots)
    except RuntimeError as e:
        print(f"plot_difficulty: {e}", file=sys.stderr)
        return 1
    print(markdown(cells, bots))
    if args.png:
        chart(cells, bots, args.png)
        print(f"\nplot_difficulty: wrote {args.png}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
