#!/usr/bin/env python3
"""What the manager costs before play starts: big opening books, start-up, refusing a finished log.

    bench/startup_cost.py BUILD/app/vantorelle [--baseline OTHER/app/vantorelle]
                          [--lines 1000000] [--repeat 5] [--big-mb 100]
                          [--only book|startup|big|finished]

Everything it needs it makes itself, in a temporary directory:

- an instant engine, compiled from the C source below with `cc`: it answers `uci` and `isready`
  at once, stamps the wall clock (CLOCK_REALTIME) of every `go` into a file and answers it with
  `bestmove 0000`, which ends the game at once;
- an EPD book of `--lines` positions (random legal-looking middlegames drawn from a few hundred
  distinct FENs, each line made unique by its counters), and a PGN book of a tenth as many games;
- a finished run's event log, made by playing a short match and padding it with copies of its
  game records until it holds `--log-mb` megabytes.

It prints, for the binary and the baseline:

- book: wall time and peak RSS (the manager's ru_maxrss) of `validate`, `plan` and a 2-game
  `run` with the EPD book in random order, then with the PGN book;
- startup: from starting `run` to the engine's first `go`, with 2 engines (a match) and with 64
  (a round robin), the median of `--repeat` runs, with the manager's own CPU time (user + system,
  its engines not counted) up to then, which a busy machine disturbs less; the manager is killed
  at the first `go`. With a baseline the two binaries take turns, run by run. Then the same for a
  match at concurrency 1 and 4 between two copies of the engine padded with `--big-mb` megabytes
  each (0: not measured), whose program files take the manager as long to digest as big engines';
  beside it the same match between the small engines, whose digests cost nothing: a manager that
  keeps digests off the games' path starts both alike (`--only big`: these two alone);
- finished: the wall time of `resume` refusing the finished run's directory.
"""
import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ENGINE_SOURCE = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
int main(void) {
  const char* stamps = getenv("INSTANT_STAMPS");
  char line[65536];
  setvbuf(stdout, NULL, _IOLBF, 0);
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "uci", 3) == 0 && (line[3] == '\n' || line[3] == '\r')) {
      puts("id name instant\nid author bench\nuciok");
    } else if (strncmp(line, "isready", 7) == 0) {
      puts("readyok");
    } else if (strncmp(line, "go", 2) == 0) {
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      if (stamps) {
        FILE* f = fopen(stamps, "a");
        if (f) { fprintf(f, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec); fclose(f); }
      }
      puts("bestmove 0000");
    } else if (strncmp(line, "quit", 4) == 0) {
      return 0;
    }
  }
  return 0;
}
"""

# Piece placements the book lines are drawn from; the counters make every line distinct.
PLACEMENTS = [
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -",
    "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq -",
    "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq -",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "rnbqk2r/ppppppbp/5np1/8/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq -",
    "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
]
PGN_GAMES = [
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7",
    "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. e3 O-O 5. Bd3 d5",
    "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6",
    "1. c4 e5 2. Nc3 Nf6 3. Nf3 Nc6 4. g3 d5 5. cxd5 Nxd5",
]


def peer_figure(text):
    """NAME=NUMBER, another program's figure given on the command line, as (name, number)."""
    name, _, number = text.partition("=")
    try:
        return name, float(number)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not NAME=NUMBER: {text}") from None


def write_books(directory, lines, seed=7):
    rng = random.Random(seed)
    epd = os.path.join(directory, "book.epd")
    with open(epd, "w") as f:
        for i in range(lines):
            f.write(f"{rng.choice(PLACEMENTS)} {i % 50} {1 + i // 50}\n")
    pgn = os.path.join(directory, "book.pgn")
    with open(pgn, "w") as f:
        for i in range(max(1, lines // 10)):
            f.write(f'[Event "bench"]\n[Round "{i + 1}"]\n\n{rng.choice(PGN_GAMES)} *\n\n')
    return epd, pgn


def build_engine(directory):
    source = os.path.join(directory, "instant.c")
    with open(source, "w") as f:
        f.write(ENGINE_SOURCE)
    engine = os.path.join(directory, "instant")
    subprocess.run(["cc", "-O2", "-o", engine, source], check=True)
    return engine


def pad_engines(directory, engine, megabytes, count=2):
    """Copies of the engine, each followed by `megabytes` of bytes of its own (the program runs
    as before: the loader reads only what its headers name)."""
    copies = []
    piece = 1024 * 1024
    for i in range(count):
        copy = os.path.join(directory, f"big-{i}")
        shutil.copy(engine, copy)
        with open(copy, "ab") as f:
            for _ in range(megabytes):
                f.write(bytes([i + 1]) * piece)
        copies.append(copy)
    return copies


def write_spec(path, engine, out, engines=2, book=None, order="random", fmt="match", games=2,
               concurrency=None):
    text = f'format = "{fmt}"\ngames = {games}\nrounds = 1\nseed = 1\n'
    if concurrency:
        text += f"concurrency = {concurrency}\n"
    text += f'[output]\ndir = "{out}"\nquiet = true\n'
    if book:
        text += f'[openings]\nfile = "{book}"\norder = "{order}"\n'
    commands = engine if isinstance(engine, list) else [engine] * engines
    for i, command in enumerate(commands):
        text += f'[[engine]]\nname = "e{i}"\ncmd = "{command}"\ntc = "10+0.1"\n'
    with open(path, "w") as f:
        f.write(text)


def timed(command, env=None):
    """Wall seconds and peak RSS in MiB of one command."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode not in (0, 1):
        sys.exit(f"{' '.join(command)} failed ({proc.returncode}): {err}")
    return elapsed, usage.ru_maxrss / 1024


def book_figures(binary, work, engine, books):
    rows = []
    for name, book in books:
        spec = os.path.join(work, f"book-{name}.toml")
        out = os.path.join(work, f"out-book-{name}")
        write_spec(spec, engine, out, book=book)
        for command in ("validate", "plan", "run"):
            shutil.rmtree(out, ignore_errors=True)
            seconds, mib = timed([binary, command, spec])
            rows.append((f"{name} {command}", f"{seconds:.2f} s", f"{mib:.0f} MiB"))
    return rows


def first_go_ms(binary, spec, stamps, attempts=3):
    if os.path.exists(stamps):
        os.remove(stamps)
    env = dict(os.environ, INSTANT_STAMPS=stamps)
    start = time.time_ns()
    proc = subprocess.Popen([binary, "run", spec, "--fresh"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env, start_new_session=True)
    while not (os.path.exists(stamps) and os.path.getsize(stamps) > 0):
        if proc.poll() is not None:
            # An engine of the run killed before is still going away with the output directory's
            # lock, which it was given while it started: try again a moment later.
            err = proc.stderr.read().decode(errors="replace").strip()
            if attempts > 1 and "is using" in err:
                time.sleep(0.2)
                return first_go_ms(binary, spec, stamps, attempts - 1)
            sys.exit(f"{binary} ended before the first go: {err[-300:]}")
        time.sleep(0.001)
    proc.stderr.close()
    with open(stamps) as f:
        stamp = int(f.readline())
    with open(f"/proc/{proc.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu_ms = (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    return (stamp - start) / 1e6, cpu_ms


def startup_figures(binaries, work, engine, repeat, big_mb, big_only):
    """Rows by binary. The binaries take turns run by run, so that a load that comes and goes on
    a shared machine weighs on each of them alike."""
    rows = {binary: [] for binary in binaries}
    cases = []
    if not big_only:
        cases += [("2 engines", dict(engine=engine, engines=2)),
                  ("64 engines", dict(engine=engine, engines=64, fmt="round-robin", games=1))]
    if big_mb:
        big = pad_engines(work, engine, big_mb)
        for concurrency in (1, 4):
            cases += [(f"2 small engines, conc. {concurrency}",
                       dict(engine=engine, games=8, concurrency=concurrency)),
                      (f"2 engines of {big_mb} MB, conc. {concurrency}",
                       dict(engine=big, games=8, concurrency=concurrency))]
    for i, (label, case) in enumerate(cases):
        spec = os.path.join(work, f"startup-{i}.toml")
        write_spec(spec, out=os.path.join(work, f"out-startup-{i}"), **case)
        runs = {binary: [] for binary in binaries}
        for _ in range(repeat):
            for binary in binaries:
                runs[binary].append(first_go_ms(binary, spec, os.path.join(work, "stamps")))
        for binary in binaries:
            times = [wall for wall, _ in runs[binary]]
            cpu = statistics.median(cpu for _, cpu in runs[binary])
            rows[binary].append((f"run to first go, {label}",
                                 f"{statistics.median(times):.0f} ms",
                                 f"(min {min(times):.0f}, max {max(times):.0f}; "
                                 f"manager CPU {cpu:.0f} ms)"))
    return rows


def make_finished_log(binary, work, engine, megabytes):
    spec = os.path.join(work, "finished.toml")
    out = os.path.join(work, "out-finished")
    write_spec(spec, engine, out, games=20)
    shutil.rmtree(out, ignore_errors=True)
    timed([binary, "run", spec])
    log = os.path.join(out, "events.jsonl")
    with open(log) as f:
        records = f.readlines()
    # Padding: the games' records again, renumbered, before the record that ends the run.
    head = [r for r in records if '"game_' not in r and '"move_played"' not in r
            and '"tournament_finished"' not in r]
    games = [r for r in records if '"game_' in r or '"move_played"' in r]
    tail = [r for r in records if '"tournament_finished"' in r]
    import json
    seq = 0
    target = megabytes * 1024 * 1024
    with open(log, "w") as f:
        written = 0
        for record in head:
            value = json.loads(record)
            value["seq"] = seq
            seq += 1
            text = json.dumps(value, separators=(",", ":")) + "\n"
            f.write(text)
            written += len(text)
        texts = [json.loads(r) for r in games]
        while written < target:
            for value in texts:
                value["seq"] = seq
                seq += 1
                text = json.dumps(value, separators=(",", ":")) + "\n"
                f.write(text)
                written += len(text)
        for record in tail:
            value = json.loads(record)
            value["seq"] = seq
            seq += 1
            f.write(json.dumps(value, separators=(",", ":")) + "\n")
    return out


def finished_figures(binary, out):
    start = time.perf_counter()
    proc = subprocess.run([binary, "resume", out], capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    said = "already finished" in proc.stderr
    return [("resume of a finished log", f"{elapsed:.2f} s",
             "refused" if said else f"not refused: {proc.stderr.strip()[:80]}")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--baseline")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--log-mb", type=int, default=200)
    parser.add_argument("--big-mb", type=int, default=100)
    parser.add_argument("--only", choices=["book", "startup", "big", "finished"])
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vantorelle-startup-")
    try:
        engine = build_engine(work)
        binaries = [("this", os.path.abspath(args.binary))]
        if args.baseline:
            binaries.append(("baseline", os.path.abspath(args.baseline)))
        books = None
        if args.only in (None, "book"):
            epd, pgn = write_books(work, args.lines)
            books = [("epd", epd), ("pgn", pgn)]
        finished = None
        if args.only in (None, "finished"):
            finished = make_finished_log(binaries[0][1], work, engine, args.log_mb)
        load = os.getloadavg()
        startup = {}
        if args.only in (None, "startup", "big"):
            startup = startup_figures([binary for _, binary in binaries], work, engine,
                                      args.repeat, args.big_mb, args.only == "big")
        print(f"load average at the start: {' '.join(f'{x:.1f}' for x in load)} "
              f"on {os.cpu_count()} CPUs")
        for label, binary in binaries:
            print(f"== {label}: {binary}")
            rows = []
            if books:
                rows += book_figures(binary, work, engine, books)
            rows += startup.get(binary, [])
            if finished:
                rows += finished_figures(binary, finished)
            for row in rows:
                print(f"  {row[0]:<48} {row[1]:>10}  {row[2]}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
