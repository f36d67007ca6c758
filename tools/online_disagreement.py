#!/usr/bin/python3
"""How far apart the host's and the guest's copies of the ball are whenever one of them meets a
racket or a wall, measured on real processes: a swerve-server and a swerve-impair forwarder on
free loopback ports, and two swerve-sim --online players in a private room through the
forwarder, at several one-way delays between the two players.

    tools/online_disagreement.py                        # 0, 50, 150 and 300 ms, 100+ contacts each
    tools/online_disagreement.py --delays 0 --min-contacts 30 --png ''

Both players go through one forwarder, which delays each datagram by half the one-way delay, so a
message from one player to the other (player -> server -> player) takes the whole of it. Each
player writes its own copy of the ball with --contacts: where it was at the end of every physics
step and at every contact, on the machine's monotonic clock, which both processes share. A contact
of one copy is set beside the other copy at the same instant (carried back from the other's next
step or contact along its own velocity); it is compared when the other device knew the same racket
hits as this one did before the contact. Contacts where it did not (a hit whose news is still on
its way) are counted apart: that gap is the delay itself, not the following. docs/online.md
explains the figures.

With --guest-websocket the guest plays over the server's WebSocket door (ws://), as a phone's page
does, through a TCP forwarder of this script's own that holds every chunk for half the delay in
each direction (the stream's order kept); the host stays on ENet through swerve-impair.

The table goes to standard output as markdown, the chart (matplotlib, Debian's python3-matplotlib,
hence the system interpreter) to --png; measuring alone (--png '') needs only the standard library.
"""

import argparse
import bisect
import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import socket
import tempfile
import threading
import time
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---- reading a log -----------------------------------------------------------------------------

class Log:
    """One player's copy of the ball: its steps and contacts by ball, each sorted by time."""

    def __init__(self, path):
        self.role = None
        self.dt = 0.02
        self.delay_ms = None  # the match's measured one-way delay, the last one logged
        self.events = defaultdict(list)    # ball -> steps and contacts, by time
        self.contacts = defaultdict(list)  # ball -> contacts, by time
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                try:
                    r = json.loads(line)
                except ValueError:
                    continue  # a player stopped mid-line
                if not isinstance(r, dict):
                    continue
                if "delayMs" in r:
                    self.delay_ms = r["delayMs"]
                elif "role" in r:
                    self.role = r["role"]
                    self.dt = float(r.get("fixedDeltaTime", self.dt))
                elif "t" in r and "ball" in r:
                    self.events[r["ball"]].append(r)
                    if "contact" in r:
                        self.contacts[r["ball"]].append(r)
        for ball in self.events:
            self.events[ball].sort(key=lambda r: r["t"])
        self.times = {ball: [r["t"] for r in ev] for ball, ev in self.events.items()}

    def at(self, ball, t):
        """(position, hits known) of this copy at instant t, or None where it was not moving then."""
        ev = self.events.get(ball)
        if not ev:
            return None
        times = self.times[ball]
        i = bisect.bisect_left(times, t)
        if i == len(ev):
            return None
        nxt = ev[i]
        # The last step before t: a step the physics did not run (a point's pause, the ball gone)
        # leaves a gap, and no copy is moving inside it.
        j = i - 1
        while j >= 0 and "contact" in ev[j]:
            j -= 1
        slack = self.dt * 1.1
        if j < 0 or t - ev[j]["t"] > slack or nxt["t"] - t > slack:
            return None
        # Within a step the ball moves straight from where it was put at the step's start (a jump
        # to the host's state or the follow happen there) up to its next contact or the step's end.
        v = nxt["vArrival"] if "contact" in nxt else nxt["v"]
        back = nxt["t"] - t
        p = [nxt["p"][k] - v[k] * back for k in range(3)]
        hits = nxt["hitsBefore"] if "contact" in nxt else nxt["hits"]
        return p, hits


def distance(a, b):
    return math.sqrt(sum((a[k] - b[k]) ** 2 for k in range(3)))


def clocks_apart(logs):
    """How far apart the two devices' estimates of the server's clock were, ms, step by step."""
    def errors(log):
        out = sorted((r["t"], r["clock"] - r["t"]) for ev in log.events.values() for r in ev if "clock" in r)
        return [t for t, _ in out], [e for _, e in out]
    ht, he = errors(logs["host"])
    gt, ge = errors(logs["guest"])
    apart = []
    for t, e in zip(ht, he):
        i = bisect.bisect_left(gt, t)
        if i < len(gt) and gt[i] - t <= logs["guest"].dt:
            apart.append(abs(e - ge[i]) * 1000)
    return apart


def compare(logs):
    """Every contact of either copy against the other copy then: (kind, side, gap, known) rows."""
    rows = []
    for a, b in ((logs["host"], logs["guest"]), (logs["guest"], logs["host"])):
        for ball, contacts in a.contacts.items():
            for c in contacts:
                other = b.at(ball, c["t"])
                if other is None:
                    rows.append({"side": a.role, "kind": c["contact"], "known": None, "gap": None})
                    continue
                p, hits = other
                rows.append({"side": a.role, "kind": c["contact"], "known": hits == c["hitsBefore"],
                             "behind": hits < c["hitsBefore"], "gap": distance(c["p"], p), "t": c["t"],
                             "ball": ball, "mine": c.get("mine", False)})
    return rows


# ---- a delaying TCP forwarder -------------------------------------------------------------------

class TcpDelay:
    """Forwards TCP connections from a free loopback port to `to`, each chunk held `delay_s` in
    each direction, in order. Stops with close()."""

    def __init__(self, to_port, delay_s):
        self.to_port, self.delay_s = to_port, delay_s
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.sockets = []
        self.running = True
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while self.running:
            try:
                a, _ = self.listener.accept()
            except OSError:
                return
            b = socket.create_connection(("127.0.0.1", self.to_port))
            for s in (a, b):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.sockets += [a, b]
            for src, dst in ((a, b), (b, a)):
                held = []  # (due, bytes), in arrival order
                cond = threading.Condition()
                threading.Thread(target=self._read, args=(src, held, cond), daemon=True).start()
                threading.Thread(target=self._write, args=(dst, held, cond), daemon=True).start()

    def _read(self, src, held, cond):
        while True:
            try:
                data = src.recv(65536)
            except OSError:
                data = b""
            with cond:
                held.append((time.monotonic() + self.delay_s, data))
                cond.notify()
            if not data:
                return

    def _write(self, dst, held, cond):
        while True:
            with cond:
                while not held:
                    cond.wait()
                due, data = held[0]
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            with cond:
                held.pop(0)
            try:
                if not data:
                    dst.shutdown(socket.SHUT_WR)
                    return
                dst.sendall(data)
            except OSError:
                return

    def close(self):
        self.running = False
        self.listener.close()
        for s in self.sockets:
            try:
                s.close()
            except OSError:
                pass


# ---- playing -----------------------------------------------------------------------------------

def start(cmd, out_path):
    """Starts a program that prints "...:PORT" on its first line; returns (process, port)."""
    out = open(out_path, "w")
    proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        with open(out_path) as f:
            first = f.readline()
        m = re.search(r":(\d+)\s*$", first)
        if m:
            return proc, int(m.group(1))
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    stop(proc)
    raise RuntimeError(f"{cmd[0]} did not start: {open(out_path).read().strip()}")


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def json_lines(path):
    out = []
    if os.path.exists(path):
        for line in open(path, encoding="utf-8", errors="replace"):
            try:
                r = json.loads(line)
                if isinstance(r, dict):
                    out.append(r)
            except ValueError:
                pass
    return out


def play_match(build, port, players, work, tag, seconds, guest_server=None):
    """One match between two players through the forwarder at port (the guest at guest_server
    when given); returns its logs and lines."""
    sim = os.path.join(build, "swerve-sim")
    paths = {role: os.path.join(work, f"{tag}-{role}") for role in ("host", "guest")}
    base = [sim, "--online", "--server", f"127.0.0.1:{port}"]
    guest_base = [sim, "--online", "--server", guest_server] if guest_server else base
    procs = []
    try:
        host = subprocess.Popen(base + ["--player", players[0], "--room", "create-private", "--contacts",
                                        paths["host"] + ".jsonl"],
                                stdout=open(paths["host"] + ".out", "w"), stderr=open(paths["host"] + ".err", "w"),
                                stdin=subprocess.DEVNULL)
        procs.append(host)
        code = None
        deadline = time.monotonic() + 15
        while code is None and time.monotonic() < deadline and host.poll() is None:
            code = next((r["room"] for r in json_lines(paths["host"] + ".out") if "room" in r), None)
            time.sleep(0.1)
        if code is None:
            raise RuntimeError(f"{tag}: the host showed no room code: {open(paths['host'] + '.err').read()[-500:]}")
        guest = subprocess.Popen(guest_base + ["--player", players[1], "--room", "join", code, "--contacts",
                                         paths["guest"] + ".jsonl"],
                                 stdout=open(paths["guest"] + ".out", "w"), stderr=open(paths["guest"] + ".err", "w"),
                                 stdin=subprocess.DEVNULL)
        procs.append(guest)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and any(p.poll() is None for p in procs):
            time.sleep(0.2)
    finally:
        for p in procs:
            stop(p)
    logs = {role: Log(paths[role] + ".jsonl") for role in paths}
    for role, log in logs.items():
        if log.role != role:
            raise RuntimeError(f"{tag}: the {role}'s log says it was {log.role} (no match, or the roles swapped)")
    lines = {role: json_lines(paths[role] + ".out") for role in paths}
    return logs, lines


def measure(build, delay, args, work):
    """Plays matches at one one-way delay until enough contacts are compared or time is up."""
    tag = f"d{delay}"
    server, sport = start([os.path.join(build, "swerve-server"), "--port", "0", "--bind", "127.0.0.1",
                           "--log-level", "warn"] + (["--ws-port", "0"] if args.guest_websocket else []),
                          os.path.join(work, tag + "-server.out"))
    impair = None
    tcp = None
    guest_server = None
    try:
        if args.guest_websocket:
            deadline = time.monotonic() + 10
            ws_port = None
            while ws_port is None and time.monotonic() < deadline:
                m = re.search(r"websocket on [0-9.]+:(\d+)", open(os.path.join(work, tag + "-server.out")).read())
                ws_port = int(m.group(1)) if m else None
                time.sleep(0.05)
            if ws_port is None:
                raise RuntimeError("the server named no WebSocket port")
            tcp = TcpDelay(ws_port, delay / 2000.0)
            guest_server = f"ws://127.0.0.1:{tcp.port}"
        impair, fport = start([os.path.join(build, "swerve-impair"), "--to", str(sport), "--listen", "0",
                               "--delay-ms", f"{delay / 2:g}", "--jitter-ms", f"{args.jitter_ms / 2:g}",
                               "--loss", str(args.loss), "--dup", "0", "--reorder", "0", "--seed", str(delay + 1)],
                              os.path.join(work, tag + "-impair.out"))
        rows, delays, apart, points, matches = [], [], [], 0, 0
        end = time.monotonic() + args.max_seconds
        while sum(1 for r in rows if r["known"]) < args.min_contacts and time.monotonic() < end - 20:
            logs, lines = play_match(build, fport, args.players, work, f"{tag}-m{matches + 1}",
                                     min(args.match_seconds, end - time.monotonic()), guest_server)
            matches += 1
            rows += compare(logs)
            apart += clocks_apart(logs)
            if logs["guest"].delay_ms is not None:
                delays.append(logs["guest"].delay_ms)
            points += sum(1 for r in lines["host"] if "point" in r)
        return {"delay": delay, "rows": rows, "measured": delays[-1] if delays else None, "apart": sorted(apart),
                "points": points, "matches": matches}
    finally:
        if tcp:
            tcp.close()
        if impair:
            stop(impair)
        stop(server)


# ---- the report --------------------------------------------------------------------------------

def quantile(sorted_values, q):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, int(q * len(sorted_values)))]


def summary(result):
    rows = result["rows"]
    known = sorted(r["gap"] for r in rows if r["known"])
    unheard = sorted(r["gap"] for r in rows if r["known"] is False)
    by_kind = {k: sorted(r["gap"] for r in rows if r["known"] and r["kind"] == k) for k in ("racket", "wall")}
    return {
        "delay": result["delay"], "contacts": len(rows), "known": known, "unheard": unheard,
        "unmatched": sum(1 for r in rows if r["known"] is None), "by_kind": by_kind,
        "measured": result["measured"], "points": result["points"], "matches": result["matches"],
        "apart": result["apart"],
    }


def fmt(x):
    return "—" if x is None or math.isnan(x) else f"{x:.2f}"


def table(summaries):
    out = ["| one-way delay (measured) | contacts compared | median | 95th percentile | worst "
           "| worst at a racket / a wall | clocks apart, median / 95th percentile "
           "| news of a hit on its way: contacts, median / worst |",
           "|---|---|---|---|---|---|---|---|"]
    for s in summaries:
        k, r, w, u, a = s["known"], s["by_kind"]["racket"], s["by_kind"]["wall"], s["unheard"], s["apart"]
        measured = f"{s['measured']} ms" if s["measured"] is not None else "—"
        out.append(f"| {s['delay']} ms ({measured}) | {len(k)} | {fmt(quantile(k, 0.5))} | {fmt(quantile(k, 0.95))} "
                   f"| {fmt(k[-1] if k else None)} | {fmt(r[-1] if r else None)} / {fmt(w[-1] if w else None)} "
                   f"| {quantile(a, 0.5):.1f} / {quantile(a, 0.95):.1f} ms "
                   f"| {len(u)}, {fmt(quantile(u, 0.5))} / {fmt(u[-1] if u else None)} |")
    return "\n".join(out)


def chart(summaries, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    xs = [s["delay"] for s in summaries]
    fig, (known, unheard) = plt.subplots(1, 2, figsize=(9.6, 4.0), dpi=110)
    known.plot(xs, [quantile(s["known"], 0.5) for s in summaries], "o-", label="median")
    known.plot(xs, [quantile(s["known"], 0.95) for s in summaries], "s--", label="95th percentile")
    known.plot(xs, [s["known"][-1] if s["known"] else float("nan") for s in summaries], "^:", label="worst")
    known.set_title("both devices knew the same hits", fontsize=10)
    unheard.plot(xs, [quantile(s["unheard"], 0.5) for s in summaries], "o-", label="median")
    unheard.plot(xs, [s["unheard"][-1] if s["unheard"] else float("nan") for s in summaries], "^:", label="worst")
    unheard.set_title("the news of a hit still on its way", fontsize=10)
    for ax in (known, unheard):
        ax.set_xlabel("one-way delay between the players (ms)")
        ax.set_xticks(xs)
        ax.set_ylim(bottom=0)
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=8)
    known.set_ylabel("host-guest distance at a contact (units)")
    fig.suptitle("The ball's two copies at each racket and wall contact (stage 3.7 wide)", fontsize=11)
    fig.tight_layout()
    fig.savefig(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "ci"), help="the build folder (default build/ci)")
    ap.add_argument("--delays", default="0,50,150,300", help="one-way delays between the players, ms")
    ap.add_argument("--min-contacts", type=int, default=100, help="compared contacts wanted per delay")
    ap.add_argument("--max-seconds", type=float, default=300, help="wall time per delay at most")
    ap.add_argument("--match-seconds", type=float, default=90, help="a match still going after this is stopped")
    ap.add_argument("--players", default="curver,curver", help="the host's and the guest's simulated player")
    ap.add_argument("--jitter-ms", type=float, default=0, help="+- jitter of the one-way delay, ms")
    ap.add_argument("--loss", type=float, default=0, help="share of datagrams each pass through the forwarder drops")
    ap.add_argument("--png", default=os.path.join(ROOT, "docs", "online-disagreement.png"), help="the chart ('' for none)")
    ap.add_argument("--keep", help="keep the players' logs in this folder")
    ap.add_argument("--guest-websocket", action="store_true",
                    help="the guest over the server's WebSocket door, through a delaying TCP forwarder")
    ap.add_argument("--worst", type=int, default=0, help="also list this many worst contacts per delay")
    args = ap.parse_args()
    args.players = args.players.split(",")
    if len(args.players) != 2:
        ap.error("--players takes two players, host,guest")
    try:
        delays = [int(d) for d in args.delays.split(",")]
    except ValueError:
        ap.error("--delays takes whole milliseconds separated by commas")
    if any(d < 0 or d % 2 for d in delays):
        ap.error("each delay must be an even number of milliseconds of 0 or more (half goes on each pass)")
    for tool in ("swerve-server", "swerve-impair", "swerve-sim"):
        if not os.access(os.path.join(args.build, tool), os.X_OK):
            sys.exit(f"online_disagreement: no {tool} in {args.build} (build it first)")

    work = args.keep or tempfile.mkdtemp(prefix="swerve-disagreement-")
    os.makedirs(work, exist_ok=True)
    try:
        with concurrent.futures.ThreadPoolExecutor(len(delays)) as pool:
            results = list(pool.map(lambda d: measure(args.build, d, args, work), delays))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    summaries = [summary(r) for r in results]
    print(table(summaries))
    for s, r in zip(summaries, results):
        print(f"\n{s['delay']} ms: {s['matches']} match(es), {s['points']} points, {s['contacts']} contacts "
              f"({s['unmatched']} while the other copy stood still, between points)", file=sys.stderr)
        if args.worst:
            known = sorted((x for x in r["rows"] if x["known"]), key=lambda x: -x["gap"])
            for x in known[:args.worst]:
                print(f"  {x['gap']:.3f} at t={x['t']:.3f} ball {x['ball']}: the {x['side']}'s "
                      f"{'own ' if x['mine'] else ''}{x['kind']}", file=sys.stderr)
    if args.png:
        chart(summaries, args.png)
        print(f"\nchart: {args.png}", file=sys.stderr)
    short = [s["delay"] for s in summaries if len(s["known"]) < args.min_contacts]
    if short:
        print(f"online_disagreement: fewer than {args.min_contacts} contacts compared at {short} ms", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
