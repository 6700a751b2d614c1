#!/usr/bin/env python3
"""Time and peak memory of `vantorelle compare` over two long synthetic runs.

Writes two run directories whose logs hold about EVENTS events each (a million by default, the length of
a long SPRT test; about 270 MB apiece with these move lines), then runs the comparison pinned to one CPU and
prints its wall time, its CPU time (which a busy machine inflates less) and the peak resident
set size of the comparing process.

    bench/compare_speed.py build/app/vantorelle [EVENTS] [WORKDIR]
"""
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

CONFIG = """format = "match"
games = 100000
seed = 1

[[engine]]
name = "new"
cmd = "/usr/games/stockfish"
option = { Hash = 16, Threads = 1 }

[[engine]]
name = "base"
cmd = "/usr/games/stockfish"
"""

MOVES_PER_GAME = 70
FEN = "8/5k2/3p4/8/8/3P4/5K2/8 w - - 0 40"
WALL_START = 1765540000000


def write_run(path, events, seed):
    os.makedirs(path)
    with open(os.path.join(path, "config.toml"), "w") as config:
        config.write(CONFIG)
    dumps = json.JSONEncoder(separators=(",", ":")).encode
    with open(os.path.join(path, "events.jsonl"), "w", buffering=1 << 20) as log:
        seq = 0

        def add(kind, fields):
            nonlocal seq
            line = {"seq": seq, "t_ms": seq * 3, "wall_ms": WALL_START + seq * 3, "type": kind}
            line.update(fields)
            log.write(dumps(line))
            log.write("\n")
            seq += 1

        add("tournament_started", {"name": "SPRT", "participants": ["new", "base"],
                                   "seed": 1, "format": "match", "planned_games": 100000})
        add("run_environment_captured", {
            "hardware": {"os": "linux", "arch": "x86_64", "logical_cpus": 8,
                         "fingerprint": "hw-v1-0011223344556677"},
            "resources": {"thread_capacity": None, "memory_capacity_mb": None, "concurrency": 8,
                          "affinity": "off", "hardware_fingerprint": "hw-v1-0011223344556677",
                          "participants": []}})
        game = 0
        while seq < events - (MOVES_PER_GAME + 3):
            game += 1
            white, black = ("new", "base") if game % 2 else ("base", "new")
            add("game_started", {"game": game, "round": 1, "pair": (game + 1) // 2,
                                 "white": white, "black": black})
            for ply in range(1, MOVES_PER_GAME + 1):
                side = "white" if ply % 2 else "black"
                nodes = 150000 + (game * 7919 + ply * 104729 + seed) % 50000
                add("move_played", {
                    "game": game, "ply": ply, "side": side, "uci": "g1f3", "san": "Nf3",
                    "ms_used": 95, "clock_ms": 9000,
                    "eval": {"score_cp": 23, "depth": 14, "nodes": nodes, "time_ms": 95},
                    "fen": FEN})
            outcome = ("white_wins", "black_wins", "draw")[(game * 31 + seed) % 3]
            add("game_ended", {"game": game, "round": 1, "pair": (game + 1) // 2,
                               "white": white, "black": black,
                               "result": {"outcome": outcome, "reason": "checkmate",
                                          "loser_at_fault": None, "detail": None},
                               "plies": MOVES_PER_GAME, "final_fen": FEN})
            if game % 2 == 0:
                add("pair_completed", {"pair": game // 2, "first_white": "base", "other": "new",
                                       "points_first": float((game * 13 + seed) % 5) / 2})
        add("tournament_finished", {"standings": [], "stop_cause": "completed",
                                    "crosstable": {"names": [], "cells": []}})
    return os.path.getsize(os.path.join(path, "events.jsonl"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    events = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    work = tempfile.mkdtemp(prefix="vantorelle-compare-bench-",
                            dir=sys.argv[3] if len(sys.argv) > 3 else None)
    try:
        sizes = [write_run(os.path.join(work, name), events, seed)
                 for seed, name in enumerate(("baseline", "current"))]
        started = time.monotonic()
        done = subprocess.run(["taskset", "-c", "0", program, "compare",
                               os.path.join(work, "baseline"), os.path.join(work, "current")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        seconds = time.monotonic() - started
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        peak_kib = usage.ru_maxrss
        if done.returncode not in (0, 1):
            sys.exit(f"compare failed ({done.returncode}):\n{done.stderr}")
        print(f"logs: 2 x ~{events} events, {sizes[0] / 1e6:.0f} MB and {sizes[1] / 1e6:.0f} MB")
        print(f"compare wall time: {seconds:.2f} s (one CPU)")
        print(f"compare CPU time: {usage.ru_utime + usage.ru_stime:.2f} s")
        print(f"compare peak RSS: {peak_kib / 1024:.1f} MiB")
        print(done.stdout.splitlines()[0] if done.stdout else done.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
