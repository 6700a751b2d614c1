#!/usr/bin/env python3
"""How far two engines' nodes per CPU-second move between runs on this machine, beside wall speed.

Plays SITTINGS sittings; in each, two fresh processes of one engine alternate fixed-node searches
(SEARCHES a side, NODES each) and each search's CPU time is read from /proc (every thread of the
process, from its schedstat). Per sitting it prints each engine's own nodes per CPU-second, their
ratio, the same over the wall clock, and the standard error of the logarithm of the ratio and of
the first engine's own speed that the sitting's searches give: how far the sittings differ beyond
those errors, outside a tournament. `compare`'s floors come from whole runs instead
(bench/compare_load.py). Run it under the load to be judged (add busy loops with LOADS).

    bench/cpu_speed_spread.py [ENGINE] [NODES] [SITTINGS] [SEARCHES] [LOADS]
"""
import glob
import math
import multiprocessing
import os
import subprocess
import sys
import time

OPENINGS = ["e2e4 e7e5 g1f3 b8c6", "d2d4 d7d5 c2c4 e7e6", "c2c4 g8f6 b1c3 e7e5", "e2e4 c7c5 g1f3 d7d6"]


def cpu_ns(pid):
    """The CPU time of every thread of the process, in nanoseconds."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass  # a thread that ended meanwhile
    return total


class Engine:
    def __init__(self, cmd):
        self.proc = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.send("uci")
        self.wait_for("uciok")
        self.send("setoption name Threads value 1")
        self.send("isready")
        self.wait_for("readyok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait_for(self, word):
        while not self.proc.stdout.readline().startswith(word):
            pass

    def search(self, nodes, moves):
        """Nodes searched, CPU seconds and wall seconds of one search."""
        self.send("position startpos moves " + moves)
        cpu0, wall0 = cpu_ns(self.proc.pid), time.monotonic_ns()
        self.send(f"go nodes {nodes}")
        searched = 0
        while True:
            line = self.proc.stdout.readline()
            words = line.split()
            if words[:1] == ["info"] and "nodes" in words:
                searched = int(words[words.index("nodes") + 1])
            if words[:1] == ["bestmove"]:
                break
        return searched, (cpu_ns(self.proc.pid) - cpu0) / 1e9, (time.monotonic_ns() - wall0) / 1e9

    def quit(self):
        self.send("quit")
        self.proc.wait()


def log_ratio_se(pairs, terms):
    """Standard error of log(sum t0 / sum t1 [/ (sum t2 / sum t3)]) over the pairs of searches."""
    totals = [sum(p[i] for p in pairs) for i in range(terms)]
    signs = [1, -1, -1, 1][:terms]
    n = len(pairs)
    spread = sum(sum(signs[i] * p[i] / totals[i] for i in range(terms)) ** 2 for p in pairs)
    return math.sqrt(spread * n / (n - 1))


def busy():
    while True:
        pass


def main():
    cmd = sys.argv[1] if len(sys.argv) > 1 else "/usr/games/stockfish"
    nodes = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    sittings = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    searches = int(sys.argv[4]) if len(sys.argv) > 4 else 40
    loads = [multiprocessing.Process(target=busy, daemon=True)
             for _ in range(int(sys.argv[5]) if len(sys.argv) > 5 else 0)]
    for load in loads:
        load.start()
    try:
        for sitting in range(sittings):
            a, b = Engine(cmd), Engine(cmd)
            pairs = []  # a's nodes and CPU, b's nodes and CPU, a's wall, b's wall
            for i in range(searches):
                moves = OPENINGS[i % len(OPENINGS)]
                first, second = (a, b) if i % 2 == 0 else (b, a)
                done = {first: first.search(nodes, moves), second: second.search(nodes, moves)}
                (na, ca, wa), (nb, cb, wb) = done[a], done[b]
                pairs.append((na, ca, nb, cb, wa, wb))
            total = [sum(p[i] for p in pairs) for i in range(6)]
            cpu_a, cpu_b = total[0] / total[1], total[2] / total[3]
            wall_a, wall_b = total[0] / total[4], total[2] / total[5]
            print(f"sitting {sitting} load {os.getloadavg()[0]:.1f}: per CPU-second "
                  f"{cpu_a:.0f} and {cpu_b:.0f}, ratio {cpu_a / cpu_b:.4f} "
                  f"(se {log_ratio_se(pairs, 4):.4f}, own se {log_ratio_se(pairs, 2):.4f}); "
                  f"per wall-second ratio {wall_a / wall_b:.4f}; "
                  f"{total[1] / searches * 1000:.2f} ms CPU a search", flush=True)
            a.quit()
            b.quit()
    finally:
        for load in loads:
            load.terminate()


if __name__ == "__main__":
    main()
