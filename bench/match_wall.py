#!/usr/bin/env python3
"""Where the wall time of a 2-game match goes: start, play and finish of `run`.

    bench/match_wall.py BUILD/app/vantorelle [--baseline OTHER/app/vantorelle]
                        [--repeat 21] [--lines 100] [--peer NAME=SECONDS]...

It plays, `--repeat` times, a 2-game match between two instant engines (see startup_cost.py:
they answer every `go` at once with `bestmove 0000`, which ends the game) on an EPD book of
`--lines` positions in random order, each time into a new output directory, and prints the
median and range of:

- wall: from starting `run` to its exit;
- to first go: from the start to the first `go` an engine reads (the program's start, the
  specification and book read, both engines started and their handshakes done);
- play: from the first `go` to the last;
- finish: from the last `go` to the exit (the games' records written, the engines told to quit
  and reaped, the log's last syncs);
- CPU: user + system seconds of the manager and its engines together.

With a baseline the two binaries take turns, run by run, so that a load that comes and goes on a
shared machine weighs on both alike. Other programs are not run here: their wall for the same
match, measured elsewhere, is given with `--peer` (as `--peer cutechess-cli=0.28`) and printed with
our median wall as a ratio of it.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_cost import build_engine, peer_figure, write_books, write_spec  # noqa: E402


def one_match(binary, spec, out, stamps):
    """Wall, to-first-go, play and finish seconds, and CPU seconds, of one 2-game run."""
    shutil.rmtree(out, ignore_errors=True)
    if os.path.exists(stamps):
        os.remove(stamps)
    env = dict(os.environ, INSTANT_STAMPS=stamps)
    start_ns = time.time_ns()
    start = time.perf_counter()
    proc = subprocess.Popen([binary, "run", spec], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    end_ns = start_ns + int(wall * 1e9)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{binary} run failed: {err}")
    with open(stamps) as f:
        gos = sorted(int(line) for line in f if line.strip())
    if not gos:
        sys.exit(f"{binary} run played no move")
    return (wall, (gos[0] - start_ns) / 1e9, (gos[-1] - gos[0]) / 1e9, (end_ns - gos[-1]) / 1e9,
            usage.ru_utime + usage.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--baseline")
    parser.add_argument("--repeat", type=int, default=21)
    parser.add_argument("--lines", type=int, default=100)
    parser.add_argument("--peer", type=peer_figure, action="append", default=[],
                        metavar="NAME=SECONDS", help="another program's wall for the same match")
    args = parser.parse_args()
    binaries = [("this", os.path.abspath(args.binary))]
    if args.baseline:
        binaries.append(("baseline", os.path.abspath(args.baseline)))
    work = tempfile.mkdtemp(prefix="vantorelle-match-wall-")
    try:
        engine = build_engine(work)
        book, _ = write_books(work, args.lines)
        spec = os.path.join(work, "match.toml")
        out = os.path.join(work, "out")
        write_spec(spec, engine, out, book=book)
        runs = {label: [] for label, _ in binaries}
        load = os.getloadavg()
        for _ in range(args.repeat):
            for label, binary in binaries:
                runs[label].append(one_match(binary, spec, out, os.path.join(work, "stamps")))
        print(f"load average at the start: {' '.join(f'{x:.1f}' for x in load)} "
              f"on {os.cpu_count()} CPUs; {args.repeat} runs each")
        for label, binary in binaries:
            print(f"{label}: {binary}")
            for i, name in enumerate(("wall", "to first go", "play", "finish", "CPU")):
                values = [run[i] for run in runs[label]]
                print(f"  {name:<12} {statistics.median(values) * 1000:7.1f} ms"
                      f"   (min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f})")
            wall = statistics.median(run[0] for run in runs[label])
            for name, seconds in args.peer:
                print(f"  against {name}'s {seconds:g} s (given, not measured here): "
                      f"{wall / seconds:.2f}x")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
