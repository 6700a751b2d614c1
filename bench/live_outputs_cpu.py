#!/usr/bin/env python3
"""The manager's own CPU time with and without its live outputs.

Plays the same 400-game depth-1 stockfish match at concurrency 8 twice: once quiet with neither
JSON-lines mirror nor live PGN, once with the console, the mirror and the live PGN. The figure
is the manager's own user + system time (its engines not counted), read from /proc just before
it exits. Prints both and the added share; the live outputs should add less than 10 %.

    bench/live_outputs_cpu.py build/app/vantorelle [games]
"""
import os
import subprocess
import sys
import tempfile
import time

ENGINE = "/usr/games/stockfish"


def spec(games, outputs):
    text = f"games = {games}\nconcurrency = 8\nseed = 1\n"
    for name in ("Fish A", "Fish B"):
        text += f'[[engine]]\nname = "{name}"\ncmd = "{ENGINE}"\ndepth = 1\n'
    text += "[output]\ndir = \"out\"\nrating-interval = 10\n"
    text += 'jsonl = "mirror.jsonl"\nlive-pgn = "live.pgn"\nquiet = false\n' if outputs else "quiet = true\n"
    return text


def own_cpu_seconds(binary, directory):
    ticks = os.sysconf("SC_CLK_TCK")
    with open(os.path.join(directory, "console.txt"), "w") as console:
        proc = subprocess.Popen([binary, "run", "spec.toml"], cwd=directory, stdout=console,
                                stderr=subprocess.STDOUT)
        last = 0.0
        while proc.poll() is None:
            try:
                with open(f"/proc/{proc.pid}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                last = (int(fields[11]) + int(fields[12])) / ticks  # utime, stime
            except (OSError, IndexError, ValueError):
                pass
            time.sleep(0.02)
    if proc.returncode != 0:
        sys.exit(f"the run failed with status {proc.returncode}")
    return last


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    games = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    figures = {}
    for outputs in (False, True):
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "spec.toml"), "w") as f:
                f.write(spec(games // 2, outputs))
            figures[outputs] = own_cpu_seconds(binary, directory)
    base, live = figures[False], figures[True]
    print(f"manager CPU without live outputs: {base:.2f} s")
    print(f"manager CPU with console, mirror and live PGN: {live:.2f} s")
    if base > 0:
        print(f"added by the live outputs: {100 * (live - base) / base:.1f} %")


if __name__ == "__main__":
    main()
