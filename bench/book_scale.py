#!/usr/bin/env python3
"""What a large opening book adds to each command that reads it: validate, plan, run, resume.

    bench/book_scale.py BUILD/app/vantorelle --gen BUILD/bench/vantorelle_book_gen
                        [--baseline OTHER/app/vantorelle] [--dir /tmp/vantorelle-books]
                        [--only epd|pgn|bin] [--repeat 3]
                        [--epd-lines 1000000] [--pgn-games 1000000] [--bin-entries 6553600]
                        [--peer BOOK:NAME:WALL:CPU[:MIB]]... [--instructions]

The books are written once into `--dir` (kept there for the next sitting, never in the
repository) by vantorelle_book_gen, from random legal playouts:

- book-*-six.epd, book-*-four.epd, book-*-ops.epd: the same `--epd-lines` positions after 4 to
  40 random plies, written in each of the common forms of a position line: six FEN fields, the
  four board fields alone, and the four with their counters as operations ("hmvc 3; fmvn 12;");
- book.pgn: `--pgn-games` games of 16 random plies, read with `plies = 16`;
- book.bin: a Polyglot book of `--bin-entries` entries (16 bytes each) sorted by key, used as an
  engine's own book, which every run reads whole.

For each book and binary it prints the median of `--repeat` sittings of `validate`, `plan`, a
2-game `run` (a match between two instant engines, see startup_cost.py) and a `resume` of that
run cut after its first game (the log truncated after the first game's end, as a run killed
there leaves it): wall seconds, CPU seconds (user + system of the manager and its engines) and
peak RSS. With a baseline the two binaries take turns, sitting by sitting. For the EPD forms it
also prints each form's `run` CPU against the six-field book's.

CPU seconds swing with the machine's load; with `--instructions` each binary's `run` of each book
is also run once under callgrind (valgrind), which counts the instructions of the manager and its
engines the same on a quiet machine and a busy one: the measure to compare two binaries by when
the load is high.

Other programs are not run here. Their figures for a 2-game match on the same book, measured
elsewhere, are given with `--peer` (BOOK is epd, pgn or bin; "-" where a figure is not known),
for example `--peer epd:fastchess:2.1:0.88 --peer bin:cutechess-cli:-:-:513`, and printed
beside ours with our `run` as a ratio of theirs.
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
from startup_cost import build_engine  # noqa: E402

EPD_FORMS = ("six", "four", "ops")


def peer_figures(text):
    """BOOK:NAME:WALL:CPU[:MIB] as (book, name, wall, cpu, mib), None for each "-"."""
    parts = text.split(":")
    if len(parts) not in (4, 5) or parts[0] not in ("epd", "pgn", "bin"):
        raise argparse.ArgumentTypeError(f"not BOOK:NAME:WALL:CPU[:MIB]: {text}")
    try:
        numbers = [None if x in ("-", "") else float(x) for x in parts[2:]]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number in {text}") from None
    numbers += [None] * (3 - len(numbers))
    return (parts[0], parts[1], *numbers)


def make_books(gen, directory, args):
    os.makedirs(directory, exist_ok=True)
    books = {
        f"epd-{form}": (os.path.join(directory, f"book-{args.epd_lines}-{form}.epd"),
                        ["epd", args.epd_lines, form])
        for form in EPD_FORMS
    }
    books |= {
        "pgn": (os.path.join(directory, f"book-{args.pgn_games}.pgn"), ["pgn", args.pgn_games, 16]),
        "bin": (os.path.join(directory, f"book-{args.bin_entries}.bin"), ["bin", args.bin_entries]),
    }
    wanted = {name: entry for name, entry in books.items()
              if not args.only or name.split("-")[0] == args.only}
    for name, (path, how) in wanted.items():
        if not os.path.exists(path):
            print(f"writing {path} ...", flush=True)
            subprocess.run([gen, str(how[0]), path + ".part"] + [str(x) for x in how[1:]],
                           check=True)
            os.replace(path + ".part", path)
    return {name: path for name, (path, _) in wanted.items()}


def write_spec(path, engine, out, kind, book):
    text = 'format = "match"\ngames = 2\nrounds = 1\nseed = 1\n'
    text += f'[output]\ndir = "{out}"\nquiet = true\n'
    if kind.startswith("epd") or kind == "pgn":
        text += f'[openings]\nfile = "{book}"\norder = "random"\n'
        if kind == "pgn":
            text += "plies = 16\n"
    for i in range(2):
        text += f'[[engine]]\nname = "e{i}"\ncmd = "{engine}"\ntc = "10+0.1"\n'
        if kind == "bin":
            text += f'book = "{book}"\n'
    with open(path, "w") as f:
        f.write(text)


def measured(command):
    """Wall seconds, CPU seconds and peak RSS in MiB of one command and its children."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(command)} failed ({code}): {err}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def cut_after_first_game(out):
    """The log as a run killed right after its first game's result leaves it."""
    log = os.path.join(out, "events.jsonl")
    with open(log) as f:
        records = f.readlines()
    for i, record in enumerate(records):
        if '"game_ended"' in record:
            with open(log, "w") as f:
                f.writelines(records[: i + 1])
            return
    sys.exit(f"no finished game in {log}")


def instructions(binary, spec, out, work):
    """Instructions of one `run`, its engines' included, counted by callgrind."""
    shutil.rmtree(out, ignore_errors=True)
    counts = os.path.join(work, "callgrind")
    shutil.rmtree(counts, ignore_errors=True)
    os.makedirs(counts)
    subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                    f"--callgrind-out-file={counts}/out.%p", binary, "run", spec],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    total = 0
    for name in os.listdir(counts):
        with open(os.path.join(counts, name)) as f:
            total += sum(int(line.split()[1]) for line in f if line.startswith("totals:"))
    return total


def sitting(binary, spec, out):
    rows = {}
    for command in ("validate", "plan", "run"):
        shutil.rmtree(out, ignore_errors=True)
        rows[command] = measured([binary, command, spec])
    cut_after_first_game(out)
    rows["resume"] = measured([binary, "resume", out])
    return rows


def show_peers(kind, ours, peers):
    """Our `run` beside each peer's figures given for this book."""
    for book, name, *theirs in peers:
        if book != kind.split("-")[0]:
            continue
        shown = []
        for label, unit, mine, their in zip(("wall", "CPU", "peak RSS"), ("s", "s", "MiB"),
                                            ours, theirs):
            if their is not None:
                shown.append(f"{label} {their:g} {unit} (ours {mine / their:.2f}x)"
                             if their > 0 else f"{label} {their:g} {unit}")
        print(f"  {name} run (given, not measured here): {', '.join(shown) or 'no figures'}")


def show_forms(medians):
    """Each EPD form's `run` CPU against the six-field book's, for every binary."""
    six = medians.get("epd-six")
    if not six:
        return
    print("== EPD forms, run CPU against six fields")
    for form in EPD_FORMS[1:]:
        for label, figures in medians.get(f"epd-{form}", {}).items():
            if six[label][1] > 0:
                print(f"  {label} {form}: {figures[1] / six[label][1]:.2f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--gen", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--dir", default="/tmp/vantorelle-books")
    parser.add_argument("--only", choices=["epd", "pgn", "bin"])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--epd-lines", type=int, default=1_000_000)
    parser.add_argument("--pgn-games", type=int, default=1_000_000)
    parser.add_argument("--bin-entries", type=int, default=6_553_600)
    parser.add_argument("--instructions", action="store_true",
                        help="count each binary's run instructions under callgrind")
    parser.add_argument("--peer", type=peer_figures, action="append", default=[],
                        metavar="BOOK:NAME:WALL:CPU[:MIB]",
                        help="another program's figures for a 2-game run on the same book")
    args = parser.parse_args()
    books = make_books(os.path.abspath(args.gen), args.dir, args)
    binaries = [("this", os.path.abspath(args.binary))]
    if args.baseline:
        binaries.append(("baseline", os.path.abspath(args.baseline)))
    work = tempfile.mkdtemp(prefix="vantorelle-book-scale-")
    medians = {}
    try:
        engine = build_engine(work)
        print(f"load average at the start: {' '.join(f'{x:.1f}' for x in os.getloadavg())} "
              f"on {os.cpu_count()} CPUs")
        for kind, book in books.items():
            size = os.path.getsize(book) / (1 << 20)
            print(f"== {kind}: {book} ({size:.0f} MiB)")
            spec = os.path.join(work, f"{kind}.toml")
            out = os.path.join(work, f"out-{kind}")
            write_spec(spec, engine, out, kind, book)
            sittings = {label: [] for label, _ in binaries}
            medians[kind] = {}
            for _ in range(args.repeat):
                for label, binary in binaries:
                    sittings[label].append(sitting(binary, spec, out))
            for label, binary in binaries:
                print(f"  {label}: {binary}")
                for command in ("validate", "plan", "run", "resume"):
                    runs = [s[command] for s in sittings[label]]
                    wall = statistics.median(r[0] for r in runs)
                    cpu = statistics.median(r[1] for r in runs)
                    rss = max(r[2] for r in runs)
                    print(f"    {command:<9} {wall:6.2f} s wall {cpu:6.2f} s CPU {rss:6.0f} MiB"
                          f"   (wall {min(r[0] for r in runs):.2f}-{max(r[0] for r in runs):.2f})")
                    if command == "run":
                        medians[kind][label] = (wall, cpu, rss)
                if args.instructions:
                    count = instructions(binary, spec, out, work)
                    print(f"    run       {count / 1e9:6.3f} G instructions (callgrind)")
            show_peers(kind, medians[kind]["this"], args.peer)
        show_forms(medians)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
