#!/usr/bin/env python3
"""Whether a run records exactly the builds of an engine that started, when a new build is renamed
over the engine's file as the run starts.

Each of --runs runs (15 by default) plays a match of --games games (8), 4 at once, restart off,
between "new", a copy of Stockfish at a path of its own, and "base", Stockfish itself, both at
depth 1. Between 0.05 and 0.5 s after `run` is launched (drawn per run), another build (Stockfish
with bytes appended: another digest, the same engine) is renamed over new's path. Each game
worker starts its own engine, so a run starts the first build, the second, or both.

What started is watched from outside: every 2 ms the run's child processes are read, and the inode
of each one's executable tells which build it runs. The log's engine identities for "new" must
hold exactly the digests of the builds seen, and `compare` of the run with itself must call new's
binary "changed during the run" exactly when both started. Prints one line per run and the count
of runs recorded truly.

    bench/rebuild_race.py PROGRAM WORKDIR [--runs N] [--games N] [--seed N]
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import threading
import time

STOCKFISH = "/usr/games/stockfish"


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def children(pid):
    """The pids of `pid`'s children, from the kernel's lists."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(p) for p in f.read().split()]
    except OSError:
        pass
    return found


def watch(process, inodes, seen, stop):
    """Adds to `seen` the builds (by inode) that the run's engines run, until `stop` is set."""
    while not stop.is_set():
        for child in children(process.pid):
            try:
                inode = os.stat(f"/proc/{child}/exe").st_ino
            except OSError:
                continue
            if inode in inodes:
                seen.add(inodes[inode])
        time.sleep(0.002)


def recorded_digests(run_dir):
    """The digests the log records for "new", in the order recorded, and whether any was given
    up or untold."""
    digests, unknown = [], False
    with open(os.path.join(run_dir, "events.jsonl")) as log:
        for line in log:
            event = json.loads(line)
            if event.get("type") != "run_environment_captured":
                continue
            for engine in event.get("engines") or []:
                if engine["name"] != "new":
                    continue
                if engine.get("sha256_given_up") or engine.get("program_unknown"):
                    unknown = True
                elif engine.get("sha256") and engine["sha256"] not in digests:
                    digests.append(engine["sha256"])
    return digests, unknown


def compare_word(program, run_dir):
    out = subprocess.run([program, "compare", run_dir, run_dir, "--json"], capture_output=True,
                         text=True).stdout
    for engine in json.loads(out).get("engines", []):
        if engine["name"] == "new":
            return engine["binary"]
    return None


def spec(engine, games):
    return (f'format = "match"\ngames = {games}\nseed = 3\nconcurrency = 4\n'
            '[each]\ntc = "10+0.1"\ndepth = 1\nrestart = "off"\nstart-timeout = 60000\n'
            f'[[engine]]\nname = "new"\ncmd = "{engine}"\n'
            f'[[engine]]\nname = "base"\ncmd = "{STOCKFISH}"\n'
            '[output]\ndir = "run"\n')


def one_run(program, work, index, games, delay):
    run_root = os.path.join(work, f"run{index}")
    shutil.rmtree(run_root, ignore_errors=True)
    os.makedirs(run_root)
    engine = os.path.join(run_root, "engine")
    second = os.path.join(run_root, "engine.new")
    shutil.copy(STOCKFISH, engine)
    shutil.copy(STOCKFISH, second)
    with open(second, "ab") as f:
        f.write(b"another build\n")
    builds = {"first": sha256(engine), "second": sha256(second)}
    inodes = {os.stat(engine).st_ino: "first", os.stat(second).st_ino: "second"}
    with open(os.path.join(run_root, "match.toml"), "w") as f:
        f.write(spec(engine, games))
    seen, stop = set(), threading.Event()
    process = subprocess.Popen([program, "run", "match.toml"], cwd=run_root,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    watcher = threading.Thread(target=watch, args=(process, inodes, seen, stop))
    watcher.start()
    time.sleep(delay)
    os.rename(second, engine)
    err = process.communicate()[1]
    stop.set()
    watcher.join()
    run_dir = os.path.join(run_root, "run")
    digests, unknown = recorded_digests(run_dir)
    expected = [builds[b] for b in ("first", "second") if b in seen]
    word = compare_word(program, run_dir)
    both = len(expected) == 2
    true = (not unknown and sorted(digests) == sorted(expected) and
            (word == "changed during the run") == both)
    names = {v: k for k, v in builds.items()}
    print(f"run {index:2}: rename at {delay:.3f} s, started {sorted(seen)}, recorded "
          f"{[names.get(d, d[:12]) for d in digests]}{' (unknown)' if unknown else ''}, "
          f"compare: {word}: {'true' if true else 'FALSE'}"
          + (f" (exit {process.returncode}: {err.strip()[-200:]})" if process.returncode else ""),
          flush=True)
    return true


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("workdir")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--games", type=int, default=8)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    draw = random.Random(args.seed)
    program = os.path.abspath(args.program)
    os.makedirs(args.workdir, exist_ok=True)
    true = sum(one_run(program, args.workdir, i, args.games, draw.uniform(0.05, 0.5))
               for i in range(args.runs))
    print(f"{true} of {args.runs} runs recorded exactly the builds that started "
          f"(load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs)")
    return 0 if true == args.runs else 1


if __name__ == "__main__":
    sys.exit(main())
