#!/usr/bin/python3
"""A first player with a mouse, played from what the window shows.

Starts a private X server (Xvfb) and the game in a fresh data folder, answers the first run's
language panel, presses Play and Quick Match, and then plays as a newcomer with the option
"racket follows the pointer" would: it looks at the picture, finds the ball, and moves the mouse
to where it sees it, a reaction time late and with a shaky hand. It reads nothing from the game
but the screen, so what it manages is what the picture lets a player manage.

Each ball the player sees coming from the far end is a try: returned if the player's score moves
(only the player's racket scores), missed if the player's heart goes. It prints one JSON line per
point and a summary: points won and lost, tries, returns, at which try the first ball came back,
and the share of live play (of the match's frames, those in which a ball moves in the picture).
--shots FOLDER keeps pictures of the language panel, a rally and the results panel; --audio FILE
records the game's sound (raw 16-bit stereo at 44.1 kHz, SDL's disk driver).

Needs Debian's xvfb, python3-xlib, python3-numpy and python3-pil.
"""

import argparse
import collections
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image
from Xlib import X, display
from Xlib.ext import xtest

W, H = 540, 960
# The 9:16 picture under the banner strip at 540x960: the play band between the two player bands.
PLAY_TOP, PLAY_BOTTOM = 165, 800
# Heart centres in the two bands (the computer's at the top, the player's at the bottom).
HEART_X = (417, 449, 481)
HEART_Y_PLAYER, HEART_Y_COMPUTER = 903, 118
# The digits after "Score :" in the player's band (left, top, right, bottom): four of them, and not the
# score's pop-ups, which rise beside them.
SCORE_BOX = (140, 825, 250, 868)


def start_x():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{W}x{H}x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


class Screen:
    def __init__(self, name):
        self.d = display.Display(name)
        self.root = self.d.screen().root

    def grab(self):
        raw = self.root.get_image(0, 0, W, H, X.ZPixmap, 0xFFFFFFFF)
        return np.frombuffer(raw.data, np.uint8).reshape(H, W, 4)[..., 2::-1]

    def save(self, path):
        Image.fromarray(np.ascontiguousarray(self.grab())).save(path)

    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=int(x), y=int(y))
        self.d.sync()

    def click(self, x, y):
        self.move(x, y)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()


class BallFinder:
    """Finds the ball frame after frame, from what moves.

    The stage stands still, so a slowly learnt picture of it is taken away from each frame; what
    is left is what moves: the ball, both rackets, the trail, the score pop-ups, the marks. The ball
    is the compact, grey-white one of them (the player's racket is orange, the computer's dark red
    in a thin white frame, pop-ups yellow, the trail a line).
    """

    def __init__(self):
        self.stage = None
        self.last = None
        self.moving = False  # the ball found has moved since the frame before

    def __call__(self, a):
        f = a.astype(np.float32)
        if self.stage is None:
            self.stage = f.copy()
        moved = np.abs(f - self.stage).max(axis=2) > 45
        self.stage += 0.04 * (f - self.stage)
        hi, lo = f.max(axis=2), f.min(axis=2)
        m = moved & (hi > 110) & (hi - lo < 90)
        m[:PLAY_TOP] = False
        m[PLAY_BOTTOM:] = False
        # The glass ball always shows a white highlight; the drifting motes on the walls never do.
        before = self.last
        self.last = compact_blob(m, self.last, lo > 225)
        self.moving = (before is not None and self.last is not None
                       and abs(self.last[0] - before[0]) + abs(self.last[1] - before[1]) > 0.5)
        return self.last


def compact_blob(m, near, highlight):
    """The centre and radius of the round, filled blob of mask m nearest to near (else the biggest)."""
    e = m.copy()
    e[1:] &= m[:-1]
    e[:-1] &= m[1:]
    e[:, 1:] &= m[:, :-1]
    e[:, :-1] &= m[:, 1:]
    m = e
    ys, xs = np.nonzero(m)
    if len(xs) == 0 or len(xs) > 20000:
        return None
    left = set(zip(ys.tolist(), xs.tolist()))
    best = None
    while left:
        seed = left.pop()
        blob = [seed]
        queue = collections.deque([seed])
        while queue:
            y, x = queue.popleft()
            for n in ((y + 1, x), (y - 1, x), (y, x + 1), (y, x - 1)):
                if n in left:
                    left.remove(n)
                    blob.append(n)
                    queue.append(n)
        by = [p[0] for p in blob]
        bx = [p[1] for p in blob]
        h, w = max(by) - min(by) + 1, max(bx) - min(bx) + 1
        if len(blob) < 6 or not 0.6 <= w / h <= 1.7 or len(blob) < 0.5 * w * h:
            continue
        y0, y1, x0, x1 = min(by), max(by) + 1, min(bx), max(bx) + 1
        if not highlight[max(y0 - 2, 0):y1 + 2, max(x0 - 2, 0):x1 + 2].any():
            continue
        cx, cy = sum(bx) / len(bx), sum(by) / len(by)
        rank = -len(blob)
        if near is not None and (cx - near[0]) ** 2 + (cy - near[1]) ** 2 < (4 * near[2] + 30) ** 2:
            rank -= 100000  # the ball does not jump: a blob where it just was comes first
        if best is None or rank < best[3]:
            best = (cx, cy, len(blob), rank)
    if best is None:
        return None
    return best[0], best[1], (best[2] / np.pi) ** 0.5 + 1


def hearts(a, y):
    row = a[y - 2:y + 3].astype(np.int16)
    count = 0
    for x in HEART_X:
        px = row[:, x - 2:x + 3].reshape(-1, 3).mean(axis=0)
        if px.max() - px.min() > 80:  # a saturated heart, not the dark band
            count += 1
    return count


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--swerve", default="build/ci/swerve")
    p.add_argument("--reaction", type=float, default=0.20, help="seconds between seeing and moving")
    p.add_argument("--shake", type=float, default=6.0, help="pixels of hand tremor (sd)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--shots", default=None, help="folder for screenshots")
    p.add_argument("--frames", default=None, help="write every frame's reading (JSON lines) here")
    p.add_argument("--limit", type=float, default=400.0, help="seconds before giving up")
    p.add_argument("--audio", default=None,
                   help="record the game's sound here (raw 16-bit stereo at 44.1 kHz, SDL's disk driver)")
    args = p.parse_args()
    rnd = random.Random(args.seed)

    xvfb, name = start_x()
    data = tempfile.mkdtemp(prefix="pointer-trial-")
    env = dict(os.environ, DISPLAY=name, SDL_AUDIODRIVER="dummy")
    if args.audio:
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.abspath(args.audio))
    game = subprocess.Popen([args.swerve, "--window", f"{W}x{H}", "--data-dir", data,
                             "--seed", str(args.seed)], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        screen = Screen(name)
        time.sleep(4)
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            screen.save(os.path.join(args.shots, "trial-language.png"))
        screen.click(270, 817)   # the language panel's OK (English is chosen for a new player)
        time.sleep(1.5)
        screen.click(270, 743)   # Play
        time.sleep(1.0)
        screen.click(270, 440)   # Quick Match
        start = time.monotonic()
        seen = collections.deque()
        lives = {"player": 3, "computer": 3}
        points = []
        # Each ball seen coming from the far end is a try: returned if the player's score moves
        # before a heart goes, missed if the player's heart goes. A serve is no try.
        tries = []            # True / False per incoming ball, in order
        phase = "idle"        # idle (serve, or just struck), far (seen far off), near (seen close)
        shots_taken = set()
        ended_at = None
        in_match = False
        finder = BallFinder()
        last_score = None
        counted = 0
        # Share of live play: of the frames from the first full set of hearts to the end, those in
        # which a ball moves in the picture (the serve's hold, READY, the pauses and the signs
        # show none moving).
        match_frames = live_frames = 0
        frames = open(args.frames, "w") if args.frames else None
        while time.monotonic() - start < args.limit:
            now = time.monotonic()
            a = screen.grab()
            ball = finder(a)
            seen.append((now, ball))
            # The hand follows what the eye saw a reaction time ago.
            target = None
            while seen and seen[0][0] <= now - args.reaction:
                target = seen.popleft()[1]
            if target is not None:
                screen.move(min(max(target[0] + rnd.gauss(0, args.shake), 0), W - 1),
                            min(max(target[1] + rnd.gauss(0, args.shake), PLAY_TOP), PLAY_BOTTOM))
            if ball is not None:
                if ball[2] < 8 and phase != "near":
                    phase = "far"
                if phase == "far" and ball[2] >= 10:
                    phase = "near"
            # The player's score changes only when the player's racket strikes the ball.
            # Its digits are yellow: only their shape is compared, so a flash or the ball passing
            # over the band does not read as a new score.
            box = a[SCORE_BOX[1]:SCORE_BOX[3], SCORE_BOX[0]:SCORE_BOX[2]].astype(np.int16)
            score = (box[..., 0] > 190) & (box[..., 1] > 160) & (box[..., 2] < 110)
            if last_score is not None and (score ^ last_score).sum() > 25 and in_match:
                if phase in ("far", "near"):  # an incoming ball, seen coming
                    tries.append(True)
                phase = "idle"
            last_score = score
            if ball is not None:
                if args.shots and "rally" not in shots_taken and any(tries) and 9 <= ball[2] < 12:
                    screen.save(os.path.join(args.shots, "trial-rally.png"))
                    shots_taken.add("rally")
            ph, ch = hearts(a, HEART_Y_PLAYER), hearts(a, HEART_Y_COMPUTER)
            if frames:
                frames.write(json.dumps({"t": round(now - start, 3), "phase": phase, "hearts": [ph, ch],
                                         "ball": [round(v, 1) for v in ball] if ball else None}) + "\n")
            if not in_match:
                # The hearts are read once the match screen shows all six.
                in_match = ph == 3 and ch == 3
                continue
            if ended_at is None:
                match_frames += 1
                if ball is not None and finder.moving:
                    live_frames += 1
            if ended_at is None and (ph < lives["player"] or ch < lives["computer"]):
                # Read twice a frame apart: a flash over the band must not read as a lost heart.
                time.sleep(0.05)
                b = screen.grab()
                ph, ch = min(ph, hearts(b, HEART_Y_PLAYER)), min(ch, hearts(b, HEART_Y_COMPUTER))
                if ph < lives["player"] or ch < lives["computer"]:
                    winner = "computer" if ph < lives["player"] else "player"
                    lives = {"player": ph, "computer": ch}
                    if winner == "computer" and phase in ("far", "near"):
                        tries.append(False)
                    phase = "idle"
                    point = {"point": len(points) + 1, "won": winner, "at": round(now - start, 1),
                             "lives": dict(lives), "returned": tries[counted:].count(True)}
                    counted = len(tries)
                    points.append(point)
                    print(json.dumps(point), flush=True)
                    if 0 in lives.values():
                        ended_at = now
            if ended_at is not None and now - ended_at > 6:
                break
            time.sleep(0.005)
        if args.shots:
            # A defeat brings the interstitial (a cream creative); its close button uncovers the
            # results panel.
            picture = screen.grab().astype(int)
            if picture[300, 100].min() > 190 and picture[780, 440].min() > 190:
                screen.click(466, 126)
                time.sleep(1.5)
            screen.save(os.path.join(args.shots, "trial-results.png"))
        first = tries.index(True) + 1 if True in tries else None
        summary = {"points": len(points),
                   "won": sum(pt["won"] == "player" for pt in points),
                   "lost": sum(pt["won"] == "computer" for pt in points),
                   "incomingBalls": len(tries), "returned": sum(tries),
                   "firstReturnAtTry": first,
                   "liveShare": round(live_frames / match_frames, 3) if match_frames else None}
        print(json.dumps(summary), flush=True)
    finally:
        game.terminate()
        try:
            game.wait(10)
        except subprocess.TimeoutExpired:
            game.kill()
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
