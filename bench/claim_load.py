#!/usr/bin/env python3
"""How a game ends on a CECP engine's resignation, run after run, under load.

    bench/claim_load.py BUILD/app/vantorelle BUILD/tests/fake_engine
                        [--runs 40] [--parallel 4] [--tc inf] [--cores 0,1,...] [--loops N]
                        [--claim TEXT] [--claim-at N] [--on-move]

Plays `--runs` times the translated cutechess-cli line of one game between two CECP fake engines,
the second of which (Black) writes "resign" right after its sixth move, in the same write: the
game ends there, after 12 plies, whatever the load. `--claim` and `--claim-at` write another
claim after another move; with `--on-move` Black writes it as soon as White's move before that
search reaches it (a draw claimed as White's seventh move arrives loses Black the game after 13
plies, its own seventh move never played). `--parallel` runs go at once, each into a
directory of its own, pinned to `--cores` beside `--loops` busy loops there (each in a session of
its own, as priority_share.py starts them; none by default, where the machine's own load is the
load: `--cores 6,7 --loops 100` makes 50 runnable per core on two cores and leaves the rest). A
`--tc` with a clock (1+0.01) adds the losses on time that a loaded machine brings to any short
game. Prints how the games ended (reason and plies) and the load average at the end.
"""
import argparse
import collections
import concurrent.futures
import contextlib
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from priority_share import dense_loops, pinned  # noqa: E402


def one_run(program, fake, tc, cores, claim, out):
    """The reason and plies of the run's one game, as its log tells them."""
    os.makedirs(out, exist_ok=True)
    clock = ["tc=inf", "depth=1"] if tc == "inf" else [f"tc={tc}"]
    line = [program, "cutechess",
            "-engine", f"cmd={fake}", "name=A", "proto=xboard", "arg=--cecp",
            "-engine", f"cmd={fake}", "name=B", "proto=xboard", "arg=--cecp",
            *[f"arg={arg}" for arg in claim],
            "-each", *clock, "-games", "1"]
    subprocess.run(pinned(cores, line), cwd=out, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=600, check=False)
    with open(os.path.join(out, "vantorelle-out", "events.jsonl")) as log:
        for text in log:
            event = json.loads(text)
            if event["type"] == "game_ended":
                return f"{event['result']['reason']} after {event['plies']} plies"
    return "no game ended"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("fake")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--parallel", type=int, default=4)
    parser.add_argument("--tc", default="inf")
    parser.add_argument("--cores", default=",".join(map(str, sorted(os.sched_getaffinity(0)))))
    parser.add_argument("--loops", type=int, default=0)
    parser.add_argument("--claim", default="resign")
    parser.add_argument("--claim-at", type=int, default=6)
    parser.add_argument("--on-move", action="store_true")
    args = parser.parse_args()
    claim = ["--claim", args.claim, "--claim-at", str(args.claim_at)]
    if args.on_move:
        claim.append("--claim-on-move")
    cores = len(args.cores.split(","))
    endings = collections.Counter()
    busy = dense_loops(args.cores, args.loops) if args.loops else contextlib.nullcontext(0)
    with tempfile.TemporaryDirectory() as work, busy as started:
        with concurrent.futures.ThreadPoolExecutor(args.parallel) as pool:
            runs = [pool.submit(one_run, os.path.abspath(args.program),
                                os.path.abspath(args.fake), args.tc, args.cores, claim,
                                os.path.join(work, str(i)))
                    for i in range(args.runs)]
            for run in runs:
                endings[run.result()] += 1
        load = os.getloadavg()[0]
    print(f"tc {args.tc}, {args.runs} runs, {args.parallel} at once, pinned to {cores} cores "
          f"beside {started} busy loops ({started / cores:.0f} a core); machine's load average "
          f"{load:.1f} ({load / os.cpu_count():.1f} runnable per core)")
    for ending, count in endings.most_common():
        print(f"  {count:4d}  {ending}")


if __name__ == "__main__":
    main()
