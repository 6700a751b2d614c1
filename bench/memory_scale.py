#!/usr/bin/env python3
"""Peak memory of a run as its games grow.

Plays instant games against the fake engine of the test tools (each game ends by the move limit
after one move a side): `rounds = N`, `games = 2`, concurrency 4, for each N given, and prints the
run's peak resident set (ru_maxrss of the finished process, so no sample can miss the peak), its
wall time and the games it logged. What a run keeps for each game, and what piles up in a queue
between the run and a consumer that falls behind, shows as a peak that grows with N; a run that
keeps neither has the same peak at every N.

    bench/memory_scale.py BUILD/app/vantorelle [--engine BUILD/tests/fake_engine]
                          [--rounds 5000,50000,500000] [--busy K] [--outputs]

--busy K keeps K processes spinning on the CPU for the whole measurement (a busy machine, where
the consumers are descheduled and fall behind); --outputs adds the JSON-lines mirror, the live
PGN and the PGN file to the console and the log, so that every consumer is running. Each run's
console goes to /dev/null. A million games (N = 500000) take some minutes.
"""
import argparse
import multiprocessing
import os
import subprocess
import sys
import tempfile
import time


def spec(engine, rounds, outputs):
    text = f"rounds = {rounds}\ngames = 2\nconcurrency = 4\nmaxmoves = 1\nseed = 1\n"
    for name in ("Fake A", "Fake B"):
        text += f'[[engine]]\nname = "{name}"\ncmd = "{engine}"\nargs = ["--no-info"]\n'
        text += "depth = 1\n"
    text += '[output]\ndir = "out"\nquiet = true\n'
    if outputs:
        text += 'pgn = "games.pgn"\njsonl = "mirror.jsonl"\nlive-pgn = "live.pgn"\n'
    return text


def spin():
    while True:
        pass


def logged_games(directory):
    count = 0
    with open(os.path.join(directory, "out", "events.jsonl"), "rb") as log:
        for line in log:
            if b'"game_ended"' in line:
                count += 1
    return count


def measure(binary, engine, rounds, outputs):
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "spec.toml"), "w") as f:
            f.write(spec(engine, rounds, outputs))
        start = time.monotonic()
        with open(os.devnull, "w") as null:
            proc = subprocess.Popen([binary, "run", "spec.toml"], cwd=directory, stdout=null,
                                    stderr=null)
            _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - start
        if proc.returncode != 0:
            sys.exit(f"the run of {rounds} rounds failed with status {proc.returncode}")
        return usage.ru_maxrss, wall, logged_games(directory)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--engine",
                        default=os.path.join(here, "..", "build", "tests", "fake_engine"))
    parser.add_argument("--rounds", default="5000,50000,500000")
    parser.add_argument("--busy", type=int, default=0)
    parser.add_argument("--outputs", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    engine = os.path.abspath(args.engine)
    if not os.access(engine, os.X_OK):
        sys.exit(f"no fake engine at {engine}: build the tests or give --engine")
    spinners = [multiprocessing.Process(target=spin, daemon=True) for _ in range(args.busy)]
    for p in spinners:
        p.start()
    try:
        print(f"{'rounds':>8} {'games':>9} {'peak RSS KiB':>13} {'wall s':>8}")
        peaks = []
        for rounds in (int(r) for r in args.rounds.split(",")):
            peak, wall, games = measure(binary, engine, rounds, args.outputs)
            peaks.append(peak)
            print(f"{rounds:>8} {games:>9} {peak:>13} {wall:>8.1f}", flush=True)
        print(f"growth from the first to the last: {peaks[-1] - peaks[0]} KiB")
    finally:
        for p in spinners:
            p.terminate()


if __name__ == "__main__":
    main()
