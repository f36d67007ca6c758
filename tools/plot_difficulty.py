#!/usr/bin/python3
"""Measure every computer level against every simulated player and chart the win rates.

Runs swerve-sim once per (player, level) cell with --json, prints a markdown table of the
player's win rate, mean points (player : computer) and mean match length in game seconds, and
draws a line chart of win rate per level, one line per player, as a PNG.

    tools/plot_difficulty.py                      # 200 matches per cell, seed 1
    tools/plot_difficulty.py --matches 50 --png '' # quicker, no chart

The chart is drawn with matplotlib, Debian's python3-matplotlib (scripts/setup --tools), hence
the system interpreter in the first line; measuring alone (--png '') needs only the standard library.
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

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


def parse_markdown(text):
    """The cells of a table that markdown() printed, found in `text` (a page may hold more)."""
    lines = [l.strip() for l in text.splitlines()]
    for i, line in enumerate(lines):
        if line.startswith("| Level |") and " win |" in line:
            heads = [h.strip() for h in line.strip("|").split("|")][1:]
            bots = [h[:-len(" win")] for h in heads[0::3]]
            cells = {}
            for row in lines[i + 2:i + 2 + len(LEVELS)]:
                parts = [p.strip() for p in row.strip("|").split("|")]
                if len(parts) != 1 + 3 * len(bots) or parts[0] not in LEVELS:
                    raise ValueError(f"unexpected table row: {row}")
                for b, bot in enumerate(bots):
                    win, points, seconds = parts[1 + 3 * b:4 + 3 * b]
                    pf, pa = (float(v) for v in points.split(":"))
                    cells[(bot, parts[0])] = {"win": float(win.rstrip(" %")), "pointsFor": pf,
                                              "pointsAgainst": pa, "seconds": float(seconds)}
            if len(cells) != len(bots) * len(LEVELS):
                raise ValueError("the table does not have a row for every level")
            return cells, bots
    raise ValueError("no win-rate table found")


# ---- drawing -----------------------------------------------------------------------------------

COLOURS = {"tracker": "#1f77b4", "curver": "#d62728", "idle": "#787878"}


def chart(cells, bots, path):
    # Imported here so that measuring alone (--png '') needs no plotting library.
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import PercentFormatter

    fig, ax = plt.subplots(figsize=(9, 5.2), dpi=100)
    xs = range(len(LEVELS))
    for bot in bots:
        ax.plot(xs, [cells[(bot, level)]["win"] for level in LEVELS], marker="o", linewidth=2.5,
                color=COLOURS[bot], label=bot)
    ax.set_xticks(list(xs), SHORT)
    ax.set_xlabel("computer level")
    ax.set_ylim(0, 100)
    ax.set_yticks(range(0, 101, 10))
    ax.yaxis.set_major_formatter(PercentFormatter())
    ax.set_ylabel("player win rate")
    ax.grid(True, color="#e1e1e1")
    ax.set_axisbelow(True)
    ax.legend(title="simulated player", loc="upper right")
    fig.tight_layout()
    # Without the library's version in the file, the same figures give the same bytes.
    fig.savefig(path, metadata={"Software": None})
    plt.close(fig)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--sim", default=os.path.join(ROOT, "build", "release", "swerve-sim"), help="the simulator")
    p.add_argument("--resources", default=None, help="resources folder handed to the simulator")
    p.add_argument("--matches", type=int, default=200, help="matches per cell (default 200)")
    p.add_argument("--seed", type=int, default=1, help="seed of every run (default 1)")
    p.add_argument("--bots", default=",".join(BOTS), help="players, comma-separated (default all three)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="simulators run at once")
    p.add_argument("--from-table", default=None, metavar="MARKDOWN",
                   help="chart the first win-rate table in this file instead of measuring")
    p.add_argument("--png", default=os.path.join(ROOT, "docs", "difficulty.png"), help="chart to write; '' for none")
    args = p.parse_args()
    bots = [b for b in args.bots.split(",") if b]
    unknown = [b for b in bots if b not in COLOURS]
    if unknown or args.matches < 1:
        p.error(f"unknown player {unknown[0]}" if unknown else "--matches needs 1 or more")
    if args.from_table:
        try:
            with open(args.from_table, encoding="utf-8") as f:
                cells, bots = parse_markdown(f.read())
        except (OSError, ValueError) as e:
            p.error(f"{args.from_table}: {e}")
        unknown = [b for b in bots if b not in COLOURS]
        if unknown:
            p.error(f"{args.from_table}: unknown player {unknown[0]}")
        chart(cells, bots, args.png or os.path.join(ROOT, "docs", "difficulty.png"))
        return 0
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
