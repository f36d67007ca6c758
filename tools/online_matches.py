#!/usr/bin/python3
"""Whole networked matches between real processes: for each match a swerve-server and a
swerve-impair forwarder on free loopback ports, and two swerve-sim --online players in a private
room through the forwarder, one creating it and one joining with its code. Every match must start
and end on both sides with mirrored points (what one side won the other lost, and one winner).

    tools/online_matches.py --matches 20 --delay-ms 150 --loss 0.05      # the bad network
    tools/online_matches.py --matches 1 --players curver,tracker --need-curves
    tools/online_matches.py --matches 1 --stop guest:10                  # SIGSTOP 10 s mid-match

--stop SIDE:SECONDS stops that player (host or guest) once the match has played its first point
and continues it after SECONDS; the match must still end normally on both sides.
One JSON line per match goes to standard output, a summary to standard error; the exit code is 0
only when every match passed.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_listening(cmd, out, err, deadline=10.0):
    """Starts a program that prints "...:PORT" on its first line; returns (process, port)."""
    p = subprocess.Popen(cmd, stdout=open(out, "w"), stderr=open(err, "w"), stdin=subprocess.DEVNULL)
    end = time.time() + deadline
    while time.time() < end:
        try:
            with open(out) as f:
                m = re.search(r":(\d+)\s*$", f.readline())
            if m:
                return p, int(m.group(1))
        except OSError:
            pass
        if p.poll() is not None:
            break
        time.sleep(0.05)
    p.kill()
    raise RuntimeError(f"{cmd[0]} did not start")


def lines(path):
    out = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                try:
                    r = json.loads(line)
                except ValueError:
                    continue
                if isinstance(r, dict):
                    out.append(r)
    except OSError:
        pass
    return out


def registered(striker, other):
    """Every curve one side made bent the other's copy too, give or take one in ten (a curve whose
    news meets a point already decided there)."""
    return striker["curves"] * 0.9 <= other["otherCurves"] <= striker["curves"]


def one_match(i, a, work):
    d = os.path.join(work, f"m{i}")
    os.makedirs(d)
    procs = []
    result = {"match": i, "ok": False}
    try:
        srv, port = start_listening([a.build + "/swerve-server", "--port", "0", "--bind", "127.0.0.1"],
                                    f"{d}/srv.out", f"{d}/srv.err")
        procs.append(srv)
        target = port
        if a.delay_ms > 0 or a.loss > 0:
            imp, target = start_listening([a.build + "/swerve-impair", "--to", str(port), "--listen", "0",
                                           "--delay-ms", str(a.delay_ms), "--jitter-ms", str(a.jitter_ms),
                                           "--loss", str(a.loss), "--dup", "0", "--reorder", "0",
                                           "--seed", str(a.seed + i)], f"{d}/imp.out", f"{d}/imp.err")
            procs.append(imp)
        bots = a.players.split(",")

        def player(name, bot, room):
            os.makedirs(f"{d}/{name}.data")
            p = subprocess.Popen([a.build + "/swerve-sim", "--online", "--server", f"127.0.0.1:{target}",
                                  "--data-dir", f"{d}/{name}.data", "--player", bot, "--room", *room],
                                 stdout=open(f"{d}/{name}.out", "w"), stderr=open(f"{d}/{name}.err", "w"),
                                 stdin=subprocess.DEVNULL)
            procs.append(p)
            return p

        host = player("host", bots[0], ["create-private"])
        code = None
        end = time.time() + 30
        while time.time() < end and code is None:
            for r in lines(f"{d}/host.out"):
                if "room" in r:
                    code = r["room"]
            time.sleep(0.1)
        if code is None:
            result["why"] = "no room code"
            return result
        guest = player("guest", bots[1], ["join", code])
        side = {"host": host, "guest": guest}
        stopped = None
        end = time.time() + a.timeout
        while time.time() < end and (host.poll() is None or guest.poll() is None):
            if a.stop and stopped is None:
                who, seconds = a.stop.split(":")
                if any("point" in r for r in lines(f"{d}/{who}.out")):
                    stopped = time.time()
                    side[who].send_signal(signal.SIGSTOP)
                    time.sleep(float(seconds))
                    side[who].send_signal(signal.SIGCONT)
                    result["stoppedSeconds"] = round(time.time() - stopped, 1)
            time.sleep(0.2)
        h = [r for r in lines(f"{d}/host.out") if "match" in r]
        g = [r for r in lines(f"{d}/guest.out") if "match" in r]
        result["host"] = h[-1] if h else None
        result["guest"] = g[-1] if g else None
        if not h or not g:
            result["why"] = "a side did not finish its match"
        elif not (h[-1]["pointsFor"] == g[-1]["pointsAgainst"] and h[-1]["pointsAgainst"] == g[-1]["pointsFor"]):
            result["why"] = "the points do not mirror"
        elif {h[-1]["outcome"], g[-1]["outcome"]} != {"win", "defeat"}:
            result["why"] = "not one winner"
        elif max(h[-1]["pointsFor"], h[-1]["pointsAgainst"]) != 3:
            result["why"] = "the match did not end on points"
        elif a.need_curves and not (h[-1]["curves"] + g[-1]["curves"] > 0 and registered(h[-1], g[-1]) and registered(g[-1], h[-1])):
            result["why"] = "the curves did not register on both copies"
        else:
            result["ok"] = True
        return result
    except RuntimeError as e:
        result["why"] = str(e)
        return result
    finally:
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGCONT)
                p.terminate()
        for p in procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        if not result["ok"] and a.keep:
            result["dir"] = d


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "ci"))
    ap.add_argument("--matches", type=int, default=20)
    ap.add_argument("--parallel", type=int, default=10)
    ap.add_argument("--delay-ms", type=int, default=150, help="each way between a player and the server")
    ap.add_argument("--jitter-ms", type=int, default=10)
    ap.add_argument("--loss", type=float, default=0.05)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--players", default="tracker,idle", help="the host's and the guest's simulated player")
    ap.add_argument("--stop", default="", help="SIDE:SECONDS, e.g. guest:10")
    ap.add_argument("--need-curves", action="store_true")
    ap.add_argument("--timeout", type=float, default=400)
    ap.add_argument("--keep", action="store_true", help="keep the folders of failed matches")
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="swerve-matches-")
    started = time.time()
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.parallel) as pool:
            results = list(pool.map(lambda i: one_match(i, a, work), range(1, a.matches + 1)))
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)
    for r in results:
        print(json.dumps(r))
    passed = sum(r["ok"] for r in results)
    print(f"online_matches: {passed} of {len(results)} matches started and ended with mirrored points "
          f"({a.players}, {a.delay_ms} ms each way, {a.loss * 100:g} % loss, {time.time() - started:.0f} s)",
          file=sys.stderr)
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
