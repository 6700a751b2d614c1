#!/usr/bin/env python3
"""Where `compare` can judge search speed, measured: real runs over loads from quiet to heavy.

`play` plays short runs of Stockfish (nodes-limited, 16 games unless --games says otherwise) beside
busy loops (--loads; by default 0, 8, 40 and 120: on an 8-core machine quiet, about 1, 5 and 15
runnable processes per core), --parallel runs at once (each the others' load), in several setups,
and writes what each run's log holds of the engines' searches to two small CSV files under
bench/data/ (one row per run with its conditions, one row per game with each side's summed nodes,
CPU time and wall time). The run directories stay in WORKDIR for `judge`.

`derive` reads only those files and prints every figure the speed judge of `compare` rests on:
the factor on the games' variance, the between-run floors of the relative and the own speed over
CPU time, and the engines' share of CPU over their searches' wall time below which a run's CPU
speed does not hold (starved). Each is written as the constant it sets. It then counts, per setup
and per band of the lower share of a pair's two runs, the pairs of one engine beyond their 99%
spread with those constants.

`judge` runs `vantorelle compare` over pairs of the runs in WORKDIR (A/A pairs of one setup,
pairs with only the opponent changed, pairs with a 1.2x slower anchor; each at one load, then with
the two runs at different loads, either of them the baseline) and tallies the verdicts and speed
statuses, then sums each kind's pairs, regressions and speeds beyond their spread over every
load.

Setups (the anchor is "new", its opponent "base"):
  plain     Stockfish against Stockfish
  skill     the opponent at Skill Level 10 (an opponent that changed, against plain)
  relay     the anchor behind a python3 relay that forwards its lines
  shebang   the same relay started by its own `#!/usr/bin/python3` line (the command is the script)
  shrelay   the same relay started by a `#!/bin/sh` script that runs `/usr/bin/python3 relay.py`
            as its child (the shell stays)
  shexec    the same, the script replacing itself with python3 (`exec`)
  threads2  both engines with Threads = 2
  crelay10  the anchor behind a C relay
  crelay12  the anchor behind the same C relay burning 0.2 times the CPU it and the engine used
            since its previous move (a 1.2x slower anchor, against crelay10 and plain)
  inplace10, inplace12  the relay at 1.0 and at 1.2 built in, one copied over the other at one
            path between the runs of each (an engine rebuilt in place, 1.2x slower)
  wrapper10, wrapper12  the same behind a shell script that stays the same (a changed engine
            behind an unchanged wrapper)

Each run draws the order of its openings with its own seed (runs recorded before 2026-12-15 at
20:45 UTC played them in file order).

    bench/compare_load.py play PROGRAM WORKDIR [--reps N] [--loads L,...] [--games N]
                               [--parallel N] [--setups S,...] [--data DIR]
    bench/compare_load.py derive [--data DIR]
    bench/compare_load.py judge PROGRAM WORKDIR [--data DIR]

--data names the folder of the two CSV files (bench/data by default). The A/A check of an engine
behind a shell script that starts python3, quiet and loaded, with a build to try:

    bench/compare_load.py play BUILD WORK --setups shrelay,shexec --loads 0,16,40 --games 64 \\
        --reps 6 --parallel 2 --data WORK/data
    bench/compare_load.py judge BUILD WORK --data WORK/data
"""
import argparse
import concurrent.futures
import csv
import itertools
import json
import math
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
RUNS_CSV = os.path.join(DATA, "compare_load_runs.csv")
GAMES_CSV = os.path.join(DATA, "compare_load_games.csv")
STOCKFISH = "/usr/games/stockfish"
SETUPS = ["plain", "skill", "relay", "shebang", "shrelay", "shexec", "threads2", "crelay10",
          "crelay12", "inplace10", "inplace12", "wrapper10", "wrapper12"]
SLOWER_IN_PLACE = ("inplace12", "wrapper12")
# The setups whose anchor runs behind an interpreter that compare recognises.
INTERPRETED = ("relay", "shebang", "shrelay", "shexec")
# The cores this script may run on (taskset narrows them); the runnable count is the machine's.
CORES = len(os.sched_getaffinity(0)) or 1

OPENINGS = [
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkbnr/ppp2ppp/4p3/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 0 3",
    "rnbqkbnr/pp2pppp/3p4/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3",
    "rnbqkb1r/pppp1ppp/5n2/4p3/2P5/2N5/PP1PPPPP/R1BQKBNR w KQkq - 0 3",
    "rnbqkbnr/ppp2ppp/4p3/3p4/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 3",
    "rnbqkb1r/pppppp1p/5np1/8/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 0 3",
    "rnbqkbnr/pp2pppp/2p5/3p4/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 3",
    "rnbqkb1r/ppp1pppp/5n2/3p4/8/5NP1/PPPPPP1P/RNBQKB1R w KQkq - 2 3",
]

PY_RELAY = r'''
import os, select, subprocess, sys
engine = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
inp, out = sys.stdin.fileno(), engine.stdout.fileno()
while True:
    ready, _, _ = select.select([inp, out], [], [])
    for fd in ready:
        data = os.read(fd, 65536)
        if not data:
            engine.kill()
            sys.exit(0)
        if fd == inp:
            engine.stdin.write(data)
        else:
            os.write(1, data)
'''

# Forwards lines both ways; before it forwards a "bestmove" it burns (FACTOR - 1) times the CPU
# the engine and the relay used since the previous "bestmove" (the first: since the first "go"),
# so the two together take FACTOR times the CPU of the same engine behind the same relay at 1.0.
# Built with FIXED_FACTOR defined, the factor is built in and the engine's command starts at the
# first argument: two builds at one path are one command with another binary (rebuilt in place).
# (Runs recorded before 2026-12-15 burned only over the CPU since each "go".)
C_RELAY = r'''
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
static double tree_cpu(pid_t pid) {
  char path[64]; snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
  DIR* dir = opendir(path); double total = 0;
  if (!dir) return 0;
  for (struct dirent* e; (e = readdir(dir));) {
    if (e->d_name[0] == '.') continue;
    char stat[128]; snprintf(stat, sizeof stat, "%s/%s/schedstat", path, e->d_name);
    FILE* f = fopen(stat, "r"); unsigned long long ns = 0;
    if (f) { if (fscanf(f, "%llu", &ns) != 1) ns = 0; fclose(f); }
    total += ns / 1e9;
  }
  closedir(dir); return total;
}
static double own_cpu(void) {
  struct timespec t; clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t); return t.tv_sec + t.tv_nsec / 1e9;
}
int main(int argc, char** argv) {
#ifdef FIXED_FACTOR
  double factor = FIXED_FACTOR; char** command = argv + 1;
#else
  double factor = atof(argv[1]); char** command = argv + 2;
#endif
  int to[2], from[2]; pipe(to); pipe(from);
  pid_t pid = fork();
  if (pid == 0) { dup2(to[0], 0); dup2(from[1], 1); close(to[1]); close(from[0]);
                  execv(command[0], command); _exit(127); }
  close(to[0]); close(from[1]); signal(SIGPIPE, SIG_IGN);
  char in[65536], line[65536]; size_t have = 0; double since = -1;
  struct pollfd fds[2] = {{0, POLLIN, 0}, {from[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) {
      ssize_t n = read(0, in, sizeof in);
      if (n <= 0) { kill(pid, SIGKILL); return 0; }
      if (since < 0 && (strstr(in, "go ") || (n >= 2 && memcmp(in, "go", 2) == 0))) {
        since = tree_cpu(pid) + own_cpu();
      }
      write(to[1], in, n);
    }
    if (fds[1].revents) {
      ssize_t n = read(from[0], line + have, sizeof line - have - 1);
      if (n <= 0) return 0;
      have += n;
      char* start = line;
      for (char* nl; (nl = memchr(start, '\n', line + have - start));) {
        size_t len = nl - start + 1;
        if (len > 8 && memcmp(start, "bestmove", 8) == 0 && since >= 0) {
          double now = own_cpu(), until = now + (factor - 1.0) * (tree_cpu(pid) + now - since);
          while (own_cpu() < until) {}
          since = tree_cpu(pid) + own_cpu();
        }
        write(1, start, len); start = nl + 1;
      }
      have = line + have - start; memmove(line, start, have);
    }
  }
}
'''


# ---- play ----

def engine_toml(name, cmd, args=(), options=None):
    text = f'[[engine]]\nname = "{name}"\ncmd = "{cmd}"\n'
    if args:
        text += "args = [" + ", ".join(f'"{a}"' for a in args) + "]\n"
    if options:
        text += "option = { " + ", ".join(f'"{k}" = {v}' for k, v in options.items()) + " }\n"
    return text


def run_config(setup, out_dir, tools, seed, games):
    one = {"Hash": 16, "Threads": 1}
    new = engine_toml("new", STOCKFISH, options=one)
    base = engine_toml("base", STOCKFISH, options=one)
    if setup == "skill":
        base = engine_toml("base", STOCKFISH, options={**one, "Skill Level": 10})
    elif setup == "relay":
        new = engine_toml("new", "/usr/bin/python3", [tools["relay.py"], STOCKFISH], one)
    elif setup == "shebang":
        new = engine_toml("new", tools["relay.py"], [STOCKFISH], one)
    elif setup in ("shrelay", "shexec"):
        new = engine_toml("new", tools[setup], [STOCKFISH], one)
    elif setup == "threads2":
        two = {"Hash": 16, "Threads": 2}
        new, base = engine_toml("new", STOCKFISH, options=two), engine_toml("base", STOCKFISH,
                                                                           options=two)
    elif setup in ("crelay10", "crelay12"):
        factor = "1.0" if setup == "crelay10" else "1.2"
        new = engine_toml("new", tools["crelay"], [factor, STOCKFISH], one)
    elif setup.startswith("inplace"):
        new = engine_toml("new", tools["inplace"], [STOCKFISH], one)
    elif setup.startswith("wrapper"):
        new = engine_toml("new", tools["wrapper"], [STOCKFISH], one)
    return (f'format = "match"\ngames = 2\nrounds = {games // 2}\nconcurrency = 2\n'
            f'seed = {seed}\nmaxmoves = 60\n\n[each]\nnodes = 1000\ntc = "inf"\n'
            f'start-timeout = 60000\nstall-timeout = 60000\n\n{new}\n{base}\n'
            f'[openings]\nfile = "{tools["openings"]}"\norder = "random"\n\n'
            f'[output]\ndir = "{out_dir}"\nquiet = true\n')


def make_tools(work):
    tools = {}
    tools["relay.py"] = os.path.join(work, "relay.py")
    with open(tools["relay.py"], "w") as f:
        f.write("#!/usr/bin/python3" + PY_RELAY)
    os.chmod(tools["relay.py"], 0o755)
    # A shell script in front of the interpreter, as a venv or PYTHONPATH is usually set up.
    for name, word in (("shrelay", ""), ("shexec", "exec ")):
        tools[name] = os.path.join(work, name + ".sh")
        with open(tools[name], "w") as f:
            f.write(f'#!/bin/sh\n{word}/usr/bin/python3 "{tools["relay.py"]}" "$@"\n')
        os.chmod(tools[name], 0o755)
    source = os.path.join(work, "crelay.c")
    with open(source, "w") as f:
        f.write(C_RELAY)
    tools["crelay"] = os.path.join(work, "crelay")
    subprocess.run(["cc", "-O2", "-o", tools["crelay"], source], check=True)
    # The engine rebuilt in place: two builds, one of them copied to one path before each phase;
    # the wrapper, a script that stays the same, runs whichever is there.
    for factor in ("10", "12"):
        subprocess.run(["cc", "-O2", f"-DFIXED_FACTOR={factor[0]}.{factor[1]}", "-o",
                        os.path.join(work, f"fixed{factor}"), source], check=True)
    os.makedirs(os.path.join(work, "inplace"), exist_ok=True)
    tools["inplace"] = os.path.join(work, "inplace", "engine")
    tools["wrapper"] = os.path.join(work, "wrapper.sh")
    with open(tools["wrapper"], "w") as f:
        f.write(f'#!/bin/sh\nexec "{tools["inplace"]}" "$@"\n')
    os.chmod(tools["wrapper"], 0o755)
    tools["openings"] = os.path.join(work, "openings.epd")
    with open(tools["openings"], "w") as f:
        f.write("".join(fen + "\n" for fen in OPENINGS))
    return tools


def install_in_place(work, tools, factor):
    """Puts the build of FACTOR ("10" or "12") at the one path of the engine rebuilt in place."""
    staged = tools["inplace"] + ".new"
    shutil.copyfile(os.path.join(work, f"fixed{factor}"), staged)
    os.chmod(staged, 0o755)
    os.replace(staged, tools["inplace"])


def runnable():
    with open("/proc/stat") as f:
        for line in f:
            if line.startswith("procs_running"):
                return int(line.split()[1])
    return 0


def start_loops(count):
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"], start_new_session=True)
            for _ in range(count)]


def stop_loops(loops):
    for loop in loops:
        loop.kill()
    for loop in loops:
        loop.wait()


def play_one(program, config_path, out_dir):
    """Plays one run, sampling the machine's runnable processes meanwhile."""
    proc = subprocess.Popen([program, "run", config_path], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    samples = []
    while proc.poll() is None:
        samples.append(runnable())
        time.sleep(0.5)
    err = proc.stderr.read()
    if proc.returncode != 0:
        print(f"  run ended with {proc.returncode}: {err.strip()[:300]}", flush=True)
    return samples


def play(program, work, reps, loads, games, parallel, setups):
    os.makedirs(work, exist_ok=True)
    os.makedirs(DATA, exist_ok=True)
    tools = make_tools(work)
    program = os.path.abspath(program)
    runs_exist = os.path.exists(RUNS_CSV)
    runs_file = open(RUNS_CSV, "a", newline="")
    games_file = open(GAMES_CSV, "a", newline="")
    runs_csv, games_csv = csv.writer(runs_file), csv.writer(games_file)
    if not runs_exist:
        runs_csv.writerow(["run", "setup", "loops", "load_start", "load_end", "runnable_per_core",
                           "games", "started"])
        games_csv.writerow(["run", "game", "new_nodes", "new_cpu_us", "new_wall_ms", "new_moves",
                            "base_nodes", "base_cpu_us", "base_wall_ms", "base_moves"])
    written = threading.Lock()
    loops = []

    def stop(*_):
        stop_loops(loops)
        sys.exit(1)

    def one_run(count, setup, rep):
        name = f"L{count}-{setup}-{rep}-{int(time.time() * 1000) % 100000000}"
        out_dir = os.path.join(work, name)
        config_path = os.path.join(work, name + ".toml")
        with open(config_path, "w") as f:
            f.write(run_config(setup, out_dir, tools, random.randrange(1 << 30), games))
        load_start = os.getloadavg()[0]
        started = time.time()
        samples = play_one(program, config_path, out_dir)
        rows = read_games(out_dir)
        per_core = statistics.mean(samples) / CORES if samples else 0.0
        with written:
            runs_csv.writerow([name, setup, count, f"{load_start:.1f}",
                               f"{os.getloadavg()[0]:.1f}", f"{per_core:.2f}", len(rows),
                               int(started)])
            for game, (new, base) in rows:
                games_csv.writerow([name, game, *new, *base])
            runs_file.flush()
            games_file.flush()
            print(f"{name}: {len(rows)} games in {time.time() - started:.0f} s, "
                  f"{per_core:.1f} runnable a core", flush=True)

    signal.signal(signal.SIGTERM, stop)
    try:
        for count in loads:
            loops[:] = start_loops(count)
            time.sleep(2)
            # The 1.2x builds of the engine rebuilt in place play after every other run, once
            # the 1.0 build's runs have ended.
            for phase in ([s for s in setups if s not in SLOWER_IN_PLACE],
                          [s for s in setups if s in SLOWER_IN_PLACE]):
                if not phase:
                    continue
                install_in_place(work, tools, "12" if phase[0] in SLOWER_IN_PLACE else "10")
                order = [(setup, rep) for rep in range(reps) for setup in phase]
                with concurrent.futures.ThreadPoolExecutor(parallel) as pool:
                    for done in [pool.submit(one_run, count, setup, rep) for setup, rep in order]:
                        done.result()
            stop_loops(loops)
            loops.clear()
    finally:
        stop_loops(loops)


def read_games(run_dir):
    """Per ended game: (game, new's sums, base's sums), each sums [nodes, cpu_us, wall_ms, moves]
    over the side's searches that recorded CPU time."""
    sides, sums, rows = {}, {}, []
    path = os.path.join(run_dir, "events.jsonl")
    if not os.path.exists(path):
        return rows
    with open(path) as log:
        for line in log:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            kind = event.get("type")
            if kind == "game_started":
                sides[event["game"]] = {"white": event["white"], "black": event["black"]}
                sums[event["game"]] = {"new": [0, 0, 0, 0], "base": [0, 0, 0, 0]}
            elif kind == "move_played" and event["game"] in sums:
                ev = event.get("eval") or {}
                if not ev.get("nodes") or not ev.get("cpu_us"):
                    continue
                side = sums[event["game"]][sides[event["game"]][event["side"]]]
                side[0] += ev["nodes"]
                side[1] += ev["cpu_us"]
                side[2] += event.get("ms_used", 0)
                side[3] += 1
            elif kind == "game_ended" and event["game"] in sums:
                game = sums.pop(event["game"])
                if game["new"][3] and game["base"][3]:
                    rows.append((event["game"], (game["new"], game["base"])))
    return rows


# ---- derive ----

def load_data():
    runs = {}
    with open(RUNS_CSV) as f:
        for row in csv.DictReader(f):
            row["games_rows"] = []
            runs[row["run"]] = row
    with open(GAMES_CSV) as f:
        for row in csv.DictReader(f):
            if row["run"] in runs:
                runs[row["run"]]["games_rows"].append([float(row[k]) for k in (
                    "new_nodes", "new_cpu_us", "new_wall_ms", "new_moves", "base_nodes",
                    "base_cpu_us", "base_wall_ms", "base_moves")])
    return [r for r in runs.values() if len(r["games_rows"]) >= 10]


FIGURES = {}


def log_figure(games, terms):
    """log of sum t0/sum t1 [/(sum t2/sum t3)] and the variance of it from the games' spread, as
    compare's speed sums compute it (speed_sums.hpp). Kept per run, as the floors ask again."""
    key = (id(games), terms)
    if key not in FIGURES:
        FIGURES[key] = figure_of_games(games, terms)
    return FIGURES[key]


def figure_of_games(games, terms):
    totals = [sum(g[t] for g in games) for t in terms]
    signs = [1, -1, -1, 1][:len(terms)]
    value = math.log(totals[0] / totals[1])
    if len(terms) == 4:
        value -= math.log(totals[2] / totals[3])
    n = len(games)
    spread = sum(sum(signs[i] * g[t] / totals[i] for i, t in enumerate(terms)) ** 2
                 for g in games)
    return value, spread * n / (n - 1)


OWN = (0, 1)            # new's nodes over its CPU time
RELATIVE = (0, 1, 4, 5)  # ... over base's


def share(run):
    """The engines' CPU-seconds per wall-second of their searches, both sides together. Not per
    search thread: the helper threads of a short search barely start, so a fed engine of two
    threads uses little more than one."""
    games = run["games_rows"]
    cpu = sum(g[1] + g[5] for g in games) / 1000.0
    wall = sum(g[2] + g[6] for g in games)
    return cpu / wall if wall > 0 else float("inf")


def pairs_of(runs, same):
    """Pairs of distinct runs that `same` says belong together."""
    return [(a, b) for a, b in itertools.combinations(runs, 2) if same(a, b)]


def variance_ratio(pairs, terms):
    """Mean square of the pairs' log differences over their mean games' variance."""
    d2, s = [], []
    for a, b in pairs:
        va, sa = log_figure(a["games_rows"], terms)
        vb, sb = log_figure(b["games_rows"], terms)
        d2.append((va - vb) ** 2)
        s.append(sa + sb)
    return statistics.mean(d2) / statistics.mean(s) if s else float("nan")


def z_scores(pairs, terms, factor, floor):
    out = []
    for a, b in pairs:
        va, sa = log_figure(a["games_rows"], terms)
        vb, sb = log_figure(b["games_rows"], terms)
        out.append(abs(va - vb) / math.sqrt(factor * (sa + sb) + 2 * floor * floor))
    return out


def least_floor_of(pairs, terms, factor, share_beyond):
    floor = 0.0
    while floor < 1.0:
        z = z_scores(pairs, terms, factor, floor)
        if sum(1 for v in z if v > 2.576) <= share_beyond * len(z):
            return floor
        floor += 0.0025
    return floor


def least_floor(pairs, terms, factor, share_beyond=0.01):
    """The least floor (in steps of 0.0025) at which no more than `share_beyond` of the pairs
    differ by more than their 99% spread: what a 99% judgement of such pairs must allow. Pairs of
    long runs are held to it apart from those of short ones (by the shorter run's games, in
    powers of two): the games' spread of a long run is small, so what two runs differ by beyond
    it shows there, and many pairs of short runs would hide it."""
    lengths = {}
    for a, b in pairs:
        games = min(len(a["games_rows"]), len(b["games_rows"]))
        lengths.setdefault(int(math.log2(games)), []).append((a, b))
    return max((least_floor_of(group, terms, factor, share_beyond) for group in lengths.values()),
               default=0.0)


def derive():
    runs = load_data()
    for run in runs:
        run["share"] = share(run)
    print(f"{len(runs)} runs from {RUNS_CSV}")
    print("per setup and load: runs, runnable processes a core, the engines' CPU-seconds per "
          "wall-second of their searches, own and relative nodes per CPU-second (mean, spread "
          "between runs)")
    by_group = {}
    for run in runs:
        by_group.setdefault((run["setup"], int(run["loops"])), []).append(run)
    for (setup, loops), group in sorted(by_group.items()):
        own = [math.exp(log_figure(r["games_rows"], OWN)[0]) * 1e6 for r in group]
        rel = [math.exp(log_figure(r["games_rows"], RELATIVE)[0]) for r in group]
        print(f"  {setup:9} loops {loops:3}: {len(group)} runs, "
              f"{statistics.mean(float(r['runnable_per_core']) for r in group):5.1f} a core, "
              f"share {min(r['share'] for r in group):.3f}-{max(r['share'] for r in group):.2f}, "
              f"own {statistics.mean(own) / 1e3:6.0f}k ±{spread_pct(own):5.1f}%, "
              f"relative {statistics.mean(rel):.3f} ±{spread_pct(rel):5.1f}%")

    # Pairs of runs of the same engines, whatever the load of each: a baseline and a current run
    # are seldom played under the same load. The anchor of plain and skill is the same engine, so
    # pairs across them measure its own speed too; crelay12 is another engine.
    def same_setup(a, b):
        return a["setup"] == b["setup"] and a["setup"] != "crelay12"

    def same_anchor(a, b):
        return {a["setup"], b["setup"]} <= {"plain", "skill"} or same_setup(a, b)

    def like_load(pairs):
        return [(a, b) for a, b in pairs if a["loops"] == b["loops"]]

    # The factor on the games' variance: what the relative speed of two runs under like load
    # differs by, over what their games' spread says, in the mean, rounded up.
    rel_pairs = pairs_of(runs, same_setup)
    factor = math.ceil(max(1.0, variance_ratio(like_load(rel_pairs), RELATIVE)) * 10) / 10
    print(f"\nkGameVarianceBetweenRuns = {factor:.1f}  (the relative speed's mean squared "
          f"difference over its games' variance, {len(like_load(rel_pairs))} pairs under like "
          f"load)")
    # The floors: the least that leaves at most 1 in 100 pairs beyond their 99% spread, over
    # every load. An interpreter in front of the engine does work of its own that the load
    # weighs otherwise than the engine's, which moves the relative speed more.
    # Starved: the share of the lowest band of shares whose pairs need a wider floor for the own
    # speed than the pairs of all the runs above it.
    edges = [0.0, 0.05, 0.1, 0.2, 0.3, 0.45, 0.6, 10.0]
    own_pairs = pairs_of(runs, same_anchor)
    starved_share = 0.0
    for low, high in zip(edges, edges[1:]):
        below = [(a, b) for a, b in own_pairs if low <= min(a["share"], b["share"]) < high]
        above = [(a, b) for a, b in own_pairs if min(a["share"], b["share"]) >= high]
        if below and above and least_floor(below, OWN, factor) > least_floor(above, OWN, factor):
            starved_share = high
        else:
            break
    fed = [r for r in runs if r["share"] >= starved_share]
    hungry_rel = [(a, b) for a, b in rel_pairs if min(a["share"], b["share"]) < starved_share]
    fed_rel = pairs_of(fed, same_setup)
    # A compiled program in front of the engine (a wrapper, a relay, an adapter) is not told from
    # the engine in a log: the floor of a compiled command is the most any of them needs, and
    # that of an interpreted one the most any interpreter's setup needs, each setup held to it
    # apart so that many pairs of one hide none of another's.
    compiled, interpreted = {}, {}
    for a, b in fed_rel:
        (interpreted if a["setup"] in INTERPRETED else compiled).setdefault(a["setup"], []).append(
            (a, b))
    compiled_floors = {setup: least_floor(pairs, RELATIVE, factor)
                       for setup, pairs in compiled.items()}
    interpreted_floors = {setup: least_floor(pairs, RELATIVE, factor)
                          for setup, pairs in interpreted.items()}
    # The own speed moves with the load otherwise in each band of the engines' share: its floor is
    # the most any band of the lower share of a pair's two runs needs, so that the 1-in-100 rule
    # holds in every band, not only over all of them together (pooled, the many pairs of the
    # bands that need less hide those that need more).
    bands = [(low, high) for low, high in zip(edges, edges[1:]) if low >= starved_share]
    own_floors = {band: least_floor(in_band(own_pairs, *band), OWN, factor) for band in bands}
    floors = {"kRelativeCpuRunFloor": max(compiled_floors.values(), default=0.0),
              "kInterpretedRelativeCpuRunFloor": max(interpreted_floors.values(), default=0.0),
              "kStarvedRelativeCpuRunFloor": least_floor(hungry_rel, RELATIVE, factor),
              "kOwnCpuRunFloor": max(own_floors.values(), default=0.0)}
    print(f"kStarvedShare = {starved_share:.2f}  ({len(runs) - len(fed)} of {len(runs)} runs "
          f"below it)")
    print(f"kOwnCpuRunFloor = {floors['kOwnCpuRunFloor']:.4f}  (the most a band of the lower "
          "share of a pair's runs needs: "
          + ", ".join(f"{low:.2f}-{high:.2f} {floor:.4f} of {len(in_band(own_pairs, low, high))} "
                      "pairs" for (low, high), floor in own_floors.items())
          + f"; {least_floor(pairs_of(fed, same_anchor), OWN, factor):.4f} pooled)")
    print(f"kRelativeCpuRunFloor = {floors['kRelativeCpuRunFloor']:.4f}  (the most a compiled "
          "command needs: " + setup_floors_text(compiled_floors, compiled) + ")")
    print(f"kInterpretedRelativeCpuRunFloor = {floors['kInterpretedRelativeCpuRunFloor']:.4f}  "
          "(the most an engine behind a python3 relay needs, started by python3, by its #! line "
          "or by a shell script: " + setup_floors_text(interpreted_floors, interpreted) + ")")
    if hungry_rel:
        print(f"kStarvedRelativeCpuRunFloor = {floors['kStarvedRelativeCpuRunFloor']:.4f}  "
              f"({len(hungry_rel)} pairs with a starved run)")
    judged_per_setup(runs, factor, starved_share, floors)
    print("\nby the lower share of a pair's two runs, the floors its pairs need, and the pairs "
          "beyond their 99% spread with the floors above:")
    for low, high in zip(edges, edges[1:]):
        own = in_band(own_pairs, low, high)
        rel = in_band(rel_pairs, low, high)
        if not (own and rel):
            continue
        own_beyond = ("not judged (starved)" if high <= starved_share else
                      f"{beyond(own, OWN, factor, lambda a, b: floors['kOwnCpuRunFloor'])} beyond")
        rel_beyond = beyond(rel, RELATIVE, factor,
                            lambda a, b: relative_floor(a, b, starved_share, floors))
        print(f"  {low:.2f}-{high:.2f}: own {least_floor(own, OWN, factor):.4f} "
              f"({len(own)} pairs, {own_beyond}), relative "
              f"{least_floor(rel, RELATIVE, factor):.4f} ({len(rel)} pairs, {rel_beyond} beyond)")


def in_band(pairs, low, high):
    """The pairs whose lower share of the engines' CPU lies in [low, high)."""
    return [(a, b) for a, b in pairs if low <= min(a["share"], b["share"]) < high]


def setup_floors_text(floors, pairs):
    return ", ".join(f"{setup} {floor:.4f} of {len(pairs[setup])} pairs"
                     for setup, floor in sorted(floors.items()))


def relative_floor(a, b, starved_share, floors):
    """The floor compare takes for the relative speed of a pair of runs of one setup."""
    floor = floors["kInterpretedRelativeCpuRunFloor" if a["setup"] in INTERPRETED
                   else "kRelativeCpuRunFloor"]
    if min(a["share"], b["share"]) < starved_share:
        floor = max(floor, floors["kStarvedRelativeCpuRunFloor"])
    return floor


def beyond(pairs, terms, factor, floor_of):
    """How many of the pairs lie beyond their 99% spread with the floor floor_of(a, b) gives."""
    count = sum(1 for a, b in pairs if z_scores([(a, b)], terms, factor, floor_of(a, b))[0] > 2.576)
    return f"{count} of {len(pairs)} ({100.0 * count / len(pairs):.1f}%)"


def judged_per_setup(runs, factor, starved_share, floors):
    """The pairs of runs of each setup's same engine that lie beyond the 99% spread of the
    relative speed with the floor compare takes for them, among short and among long runs."""
    print("\njudged with these floors, the pairs of one setup beyond their 99% spread:")
    for setup in sorted({r["setup"] for r in runs} - {"crelay12", "skill"}):
        group = [r for r in runs if r["setup"] == setup]
        for label, length in (("short", lambda g: g < 64), ("long", lambda g: g >= 64)):
            pairs = [(a, b) for a, b in itertools.combinations(group, 2)
                     if length(min(len(a["games_rows"]), len(b["games_rows"])))]
            if not pairs:
                continue
            counted = beyond(pairs, RELATIVE, factor,
                             lambda a, b: relative_floor(a, b, starved_share, floors))
            print(f"  {setup:9} {label:5}: {counted} pairs")
    # An anchor 1.2 times slower behind the C relay, in long runs, at any load of either.
    slower = [(a, b) for a in runs if a["setup"] == "crelay10" for b in runs
              if b["setup"] == "crelay12" and min(len(a["games_rows"]), len(b["games_rows"])) >= 64
              and min(a["share"], b["share"]) >= starved_share]
    found = sum(1 for a, b in slower
                if log_figure(b["games_rows"], RELATIVE)[0] < log_figure(a["games_rows"], RELATIVE)[0]
                and z_scores([(a, b)], RELATIVE, factor, floors["kRelativeCpuRunFloor"])[0] > 2.576)
    print(f"  1.2x slower behind the C relay, long runs: found in {found} of {len(slower)} pairs")


def spread_pct(values):
    if len(values) < 2:
        return 0.0
    return 100.0 * statistics.stdev(values) / statistics.mean(values)


# ---- judge ----

def judge(program, work):
    runs = {r["run"]: r for r in load_data()}
    dirs = {name: os.path.join(work, name) for name in runs if os.path.isdir(os.path.join(work,
                                                                                          name))}
    groups = {}
    for name in dirs:
        run = runs[name]
        groups.setdefault((int(run["loops"]), run["setup"]), []).append(name)
    kinds = {
        "A/A plain": ("plain", "plain"),
        "A/A relay": ("relay", "relay"),
        "A/A shebang": ("shebang", "shebang"),
        "A/A sh + python3": ("shrelay", "shrelay"),
        "A/A sh exec python3": ("shexec", "shexec"),
        "A/A threads2": ("threads2", "threads2"),
        "A/A crelay": ("crelay10", "crelay10"),
        "A/A wrapper": ("wrapper10", "wrapper10"),
        "opponent changed": ("plain", "skill"),
        "1.2x slower, C relay": ("crelay10", "crelay12"),
        "1.2x slower, in place": ("inplace10", "inplace12"),
        "1.2x slower, wrapper": ("wrapper10", "wrapper12"),
        "1.2x slower, relay added": ("plain", "crelay12"),
    }
    levels = sorted({k[0] for k in groups})
    totals = {}
    # Under like load (the same busy loops), then across loads (either run the quieter).
    for loops in levels + [None]:
        for label, (base_setup, cur_setup) in kinds.items():
            if loops is None:
                pairs = [(a, b) for (la, sa), runs_a in groups.items() if sa == base_setup
                         for (lb, sb), runs_b in groups.items() if sb == cur_setup and la != lb
                         for a in runs_a for b in runs_b]
            else:
                bases = groups.get((loops, base_setup), [])
                currents = groups.get((loops, cur_setup), [])
                pairs = ([(a, b) for a, b in itertools.combinations(bases, 2)]
                         if base_setup == cur_setup else [(a, b) for a in bases for b in currents])
            tally = {}
            for a, b in pairs:
                done = subprocess.run([program, "compare", "--json", dirs[a], dirs[b],
                                       "--anchor", "new"], capture_output=True, text=True)
                try:
                    report = json.loads(done.stdout)
                except ValueError:
                    tally["error"] = tally.get("error", 0) + 1
                    continue
                nps = next(s for s in report["signals"] if s["metric"] == "nps")
                key = f"{report['verdict']}/{nps['status']}"
                tally[key] = tally.get(key, 0) + 1
                total = totals.setdefault(label, {"pairs": 0, "regression": 0, "beyond": 0})
                total["pairs"] += 1
                total["regression"] += report["verdict"] == "regression"
                total["beyond"] += nps["status"] in ("improved", "regressed")
            if pairs:
                where = "across loads" if loops is None else f"loops {loops:3}"
                print(f"{where:12} {label:26} {len(pairs):3} pairs: "
                      + ", ".join(f"{k} {v}" for k, v in sorted(tally.items())), flush=True)
    print("over every load and across loads:")
    for label, total in totals.items():
        print(f"  {label:26} {total['pairs']:4} pairs: {total['regression']} regression, speed "
              f"beyond its spread in {total['beyond']}")


def main():
    global DATA, RUNS_CSV, GAMES_CSV
    if len(sys.argv) < 2 or sys.argv[1] not in ("play", "derive", "judge"):
        sys.exit(__doc__)
    parser = argparse.ArgumentParser(prog=f"compare_load.py {sys.argv[1]}")
    if sys.argv[1] in ("play", "judge"):
        parser.add_argument("program")
        parser.add_argument("work")
    parser.add_argument("--data", default=DATA)
    if sys.argv[1] == "play":
        parser.add_argument("--reps", type=int, default=4)
        parser.add_argument("--loads", default="0,8,40,120")
        parser.add_argument("--games", type=int, default=16)
        parser.add_argument("--parallel", type=int, default=1)
        parser.add_argument("--setups", default=",".join(SETUPS))
    args = parser.parse_args(sys.argv[2:])
    DATA = args.data
    RUNS_CSV = os.path.join(DATA, "compare_load_runs.csv")
    GAMES_CSV = os.path.join(DATA, "compare_load_games.csv")
    if sys.argv[1] == "play":
        setups = args.setups.split(",")
        unknown = [s for s in setups if s not in SETUPS]
        if unknown or args.games < 2 or args.games % 2:
            sys.exit(f"unknown setups {unknown}" if unknown else "--games must be even")
        play(args.program, args.work, args.reps, [int(x) for x in args.loads.split(",")],
             args.games, args.parallel, setups)
    elif sys.argv[1] == "derive":
        derive()
    else:
        judge(os.path.abspath(args.program), args.work)


if __name__ == "__main__":
    main()
