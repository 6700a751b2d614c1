#!/usr/bin/env python3
"""The manager's own cost per move, its memory, its threads and its reaction time.

Plays one match of Debian's stockfish against itself (depth 1, concurrency 8 by default) and
prints, from that run:

- CPU per move: the manager's own user + system time from /proc/PID/stat (its engines are not
  counted), read once it has exited and before it is reaped, divided by the moves in its log;
- peak RSS: VmHWM from /proc/PID/status, sampled while it runs (the last sample), and the most
  seen of its anonymous part (RssAnon: heap, stacks, tables), the rest being pages of the program
  and its shared libraries mapped from files;
- threads: the most seen in /proc/PID/status while it runs.

With `--repeat N` the match is played N times per build, the builds taking turns run by run, and
the run of median CPU per move is shown (with every run's figure): on a shared machine one run
says little.

Then it plays the match once more to time the manager's reaction: from a "bestmove" read to the
next "go" written, median and p99. Two ways (`--reaction`):

- perf (the default): the run is recorded with `perf record` on two syscall tracepoints, the end
  of a read and the start of a write. On a game worker, a read that returned data followed by a
  write of a longer line than that worker's previous one (a game's position lines grow by a move
  each time) is a reaction. The tracepoints cost little, so the figure is the manager's own; it
  needs perf (Debian package linux-perf) and the right to trace (root, or
  kernel.perf_event_paranoid at -1 with tracefs readable).
- probe: every engine runs behind bench/reaction_probe.py, which stamps both lines with
  CLOCK_MONOTONIC (the manager's transcripts stamp to the millisecond only). The figure then
  includes two pipe wake-ups and the probe's own Python besides the manager's work.

    bench/manager_cost.py BUILD/app/vantorelle [--baseline OTHER/app/vantorelle]
                          [--games 400|4000|40000] [--concurrency 8] [--depth 1] [--tc TC]
                          [--start-timeout MS]
                          [--reaction perf|probe|none] [--repeat N] [--syscalls] [--instructions]
                          [--peer NAME=US_PER_MOVE]...

The openings are generated for the run: 8-ply random walks from the start position, legal moves
listed by stockfish itself ("go perft 1"), with a fixed seed, 250 of them, played in order as
colour-swapped pairs. Run times on a busy 8-core machine (depth 1, concurrency 8): 400 games
about 6 s a run (25 s with the probes), 4,000 games about a minute, 40,000 games about ten
minutes (use `--reaction none` for the long ones). `--tc` adds a clock to depth 1, which still
ends each search long before it matters; `--depth` lowers or raises the engine's cost.

Two more passes, each a run of its own, on request:

- `--syscalls`: the match under `perf trace -s` (linux-perf, with the right to trace); the system
  calls of the manager's threads (every thread not named like the engine), per move, in all and
  by kind.
- `--instructions`: the match under valgrind's callgrind (Debian package valgrind), which counts
  the instructions of the manager alone (its engines run outside it, at full speed); per move,
  the program's whole run included. The manager runs some fifty times slower there: use it with
  400 games or fewer.

Other managers are not run here: their CPU per move for the same match, measured elsewhere, is
given with `--peer` (as `--peer fastchess=40`, in microseconds) and printed with ours as a ratio
of it.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_cost import peer_figure  # noqa: E402

ENGINE = "/usr/games/stockfish"
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reaction_probe.py")
OPENING_PLIES = 8
OPENINGS = 250


def generate_openings(path, count, seed):
    rng = random.Random(seed)
    sf = subprocess.Popen([ENGINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                          bufsize=1)

    def ask(command, until):
        sf.stdin.write(command + "\n")
        lines = []
        while True:
            line = sf.stdout.readline()
            if not line:
                sys.exit("stockfish ended while generating openings")
            lines.append(line.strip())
            if line.startswith(until):
                return lines

    ask("uci", "uciok")
    fens = set()
    while len(fens) < count:
        moves = []
        for _ in range(OPENING_PLIES):
            sf.stdin.write(f"position startpos moves {' '.join(moves)}\n")
            legal = [l.split(":")[0] for l in ask("go perft 1", "Nodes searched") if ": " in l]
            if not legal:
                break
            moves.append(rng.choice(sorted(legal)))
        sf.stdin.write(f"position startpos moves {' '.join(moves)}\n")
        fen = next(l[5:] for l in ask("d", "Checkers") if l.startswith("Fen: "))
        fens.add(fen)
    sf.stdin.write("quit\n")
    sf.wait()
    with open(path, "w") as f:
        f.write("".join(fen + "\n" for fen in sorted(fens)))


def spec(args, directory, probe):
    text = f"games = {args.games}\nconcurrency = {args.concurrency}\nseed = 1\n"
    text += f'[openings]\nfile = "{directory}/openings.epd"\nformat = "epd"\n'
    for name in ("Fish A", "Fish B"):
        text += f'[[engine]]\nname = "{name}"\n'
        if probe:
            text += f'cmd = "{sys.executable}"\nargs = ["{PROBE}", "{directory}/probe.log", "{ENGINE}"]\n'
        else:
            text += f'cmd = "{ENGINE}"\n'
        text += f"depth = {args.depth}\n"
        if args.tc:
            text += f'tc = "{args.tc}"\n'
        if args.start_timeout:
            text += f"start-timeout = {args.start_timeout}\n"
    text += '[output]\ndir = "out"\nquiet = true\n'
    return text


def read_stat_cpu(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime, stime


def read_status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmHWM", "RssAnon", "Threads"):
                values[key] = int(value.split()[0])
    return values


def run_manager(binary, directory, wrapper=()):
    with open(os.path.join(directory, "console.txt"), "w") as console:
        proc = subprocess.Popen([*wrapper, binary, "run", "spec.toml"], cwd=directory,
                                stdout=console, stderr=subprocess.STDOUT)
    hwm_kib, anon_kib, threads = 0, 0, 0
    started = time.monotonic()
    while True:
        # A child that has exited stays a zombie until it is waited for: its final CPU times
        # can still be read then.
        exited = os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        if exited is not None:
            break
        try:
            status = read_status(proc.pid)
            hwm_kib = max(hwm_kib, status.get("VmHWM", 0))
            anon_kib = max(anon_kib, status.get("RssAnon", 0))
            threads = max(threads, status.get("Threads", 0))
        except OSError:
            pass
        time.sleep(0.02)
    cpu = read_stat_cpu(proc.pid)
    proc.wait()
    elapsed = time.monotonic() - started
    if proc.returncode != 0:
        sys.exit(f"{binary}: the run failed with status {proc.returncode} (see {directory})")
    return cpu, hwm_kib, anon_kib, threads, elapsed


def count_moves(directory):
    moves = 0
    with open(os.path.join(directory, "out", "events.jsonl")) as log:
        for line in log:
            if '"type":"move_played"' in line:
                moves += 1
    return moves


def traced_reaction_times_us(directory):
    """From the tracepoints recorded by `perf record`: on each game worker thread, a read that
    returned data, then a write of a line longer than the previous write of that thread."""
    script = subprocess.run(["perf", "script", "-i", os.path.join(directory, "perf.data"), "--ns",
                             "-F", "comm,tid,time,event,trace"], capture_output=True, text=True)
    if script.returncode != 0:
        sys.exit(f"perf script failed: {script.stderr.strip()}")
    last_read, last_count, delays = {}, {}, []
    for line in script.stdout.splitlines():
        fields = line.split(None, 4)
        if len(fields) < 4 or not fields[0].startswith("worker-"):
            continue
        tid, stamp, event = fields[1], float(fields[2].rstrip(":")), fields[3].rstrip(":")
        rest = fields[4] if len(fields) > 4 else ""
        if event == "syscalls:sys_exit_read":
            if int(rest.strip(), 16) > 0:
                last_read[tid] = stamp
        elif event == "syscalls:sys_enter_write":
            count = int(rest.rsplit("count:", 1)[1].strip(), 16)
            if count < 16:  # not a position line: the child guard's notes and the like
                continue
            if tid in last_read and count > last_count.get(tid, count):
                delays.append((stamp - last_read[tid]) * 1e6)
            last_read.pop(tid, None)
            last_count[tid] = count
    return delays


def probe_reaction_times_us(directory):
    """Pairs each bestmove with the first later go for the position it leads to. Games of one
    opening can pass through the same positions, so a probe's go must come from the probe its
    engine plays against: the one whose go most often follows it (a game worker keeps its two
    engines from game to game)."""
    path = os.path.join(directory, "probe.log")
    if not os.path.exists(path):
        return []
    bestmoves, gos = [], {}
    with open(path) as log:
        for line in log:
            stamp, pid, kind, rest = line.rstrip("\n").split(" ", 3)
            if kind == "go":
                gos.setdefault(rest, []).append((int(stamp), pid))
            else:
                position, _, move = rest.rpartition(" | ")
                following = position + (" " if " moves " in position else " moves ") + move
                bestmoves.append((int(stamp), pid, following))
    for stamps in gos.values():
        stamps.sort()

    def first_go(stamp, following, partner=None):
        for go_stamp, go_pid in gos.get(following, []):
            if go_stamp >= stamp and (partner is None or go_pid == partner):
                return go_stamp, go_pid
        return None

    followers = {}
    for stamp, pid, following in bestmoves:
        found = first_go(stamp, following)
        if found:
            counts = followers.setdefault(pid, {})
            counts[found[1]] = counts.get(found[1], 0) + 1
    partners = {pid: max(counts, key=counts.get) for pid, counts in followers.items()}
    delays = []
    for stamp, pid, following in bestmoves:
        found = first_go(stamp, following, partners.get(pid))
        if found and pid in partners:
            delays.append((found[0] - stamp) / 1000)
    return delays


def prepare(directory, args, openings, probe):
    shutil.copy(openings, os.path.join(directory, "openings.epd"))
    with open(os.path.join(directory, "spec.toml"), "w") as f:
        f.write(spec(args, directory, probe))


def reaction_pass(binary, args, openings):
    with tempfile.TemporaryDirectory(prefix="manager-reaction-") as directory:
        prepare(directory, args, openings, args.reaction == "probe")
        if args.reaction == "probe":
            run_manager(binary, directory)
            return probe_reaction_times_us(directory)
        record = ("perf", "record", "-q", "-o", os.path.join(directory, "perf.data"),
                  "-e", "syscalls:sys_exit_read", "-e", "syscalls:sys_enter_write", "--")
        run_manager(binary, directory, record)
        return traced_reaction_times_us(directory)


def syscall_pass(binary, args, openings):
    """The manager's system calls by kind, from `perf trace -s`: every thread not named like the
    engine is the manager's (its game workers, event-log writer, consumers and main thread)."""
    engine_comm = os.path.basename(ENGINE)[:15]
    with tempfile.TemporaryDirectory(prefix="manager-syscalls-") as directory:
        prepare(directory, args, openings, False)
        summary = os.path.join(directory, "trace.txt")
        run_manager(binary, directory, ("perf", "trace", "-s", "-o", summary, "--"))
        moves = count_moves(directory)
        calls, comm = {}, None
        with open(summary) as f:
            for line in f:
                thread = re.match(r"^ (\S.*) \(\d+\), \d+ events", line)
                if thread:
                    comm = thread.group(1)
                    continue
                row = re.match(r"^\s+([a-z_0-9]+)\s+(\d+)\s+\d+\s", line)
                if row and comm is not None and comm != engine_comm:
                    calls[row.group(1)] = calls.get(row.group(1), 0) + int(row.group(2))
    return moves, calls


def instruction_pass(binary, args, openings):
    """The manager's instructions under callgrind: the largest of the output files is the
    manager's (the other is its child guard's)."""
    counts = tempfile.mkdtemp(prefix="manager-callgrind-")
    try:
        with tempfile.TemporaryDirectory(prefix="manager-instructions-") as directory:
            prepare(directory, args, openings, False)
            pattern = os.path.join(counts, "callgrind.%p.out")
            run_manager(binary, directory,
                        ("valgrind", "-q", "--tool=callgrind", f"--callgrind-out-file={pattern}"))
            moves = count_moves(directory)
        # The child guard outlives the manager a little; its file is left to come before the
        # directory goes.
        deadline = time.monotonic() + 10
        while len(os.listdir(counts)) < 2 and time.monotonic() < deadline:
            time.sleep(0.1)
        outputs = [os.path.join(counts, name) for name in os.listdir(counts)]
        largest = max(outputs, key=os.path.getsize)
        with open(largest) as f:
            totals = [int(line.split()[1]) for line in f if line.startswith("totals:")]
    finally:
        shutil.rmtree(counts, ignore_errors=True)
    return moves, totals[0] if totals else 0


def cost_run(binary, args, openings):
    """One plain run: the manager's CPU seconds, peak memory, threads, wall and moves."""
    with tempfile.TemporaryDirectory(prefix="manager-cost-") as directory:
        prepare(directory, args, openings, False)
        return (*run_manager(binary, directory), count_moves(directory))


def measure(binary, args, openings, cost_runs):
    """The figures of `cost_runs` (the median run by CPU per move) and of the further passes."""
    per_move = sorted(cost_runs, key=lambda run: run[0] / run[5])
    cpu, hwm_kib, anon_kib, threads, elapsed, moves = per_move[len(per_move) // 2]
    delays = sorted(reaction_pass(binary, args, openings)) if args.reaction != "none" else []
    figures = {
        "reaction_way": args.reaction,
        "binary": binary,
        "moves": moves,
        "cpu_s": cpu,
        "cpu_per_move_us": 1e6 * cpu / moves if moves else float("nan"),
        "peak_rss_mib": hwm_kib / 1024,
        "peak_anon_mib": anon_kib / 1024,
        "threads": threads,
        "elapsed_s": elapsed,
        "reactions": len(delays),
        "cpu_per_move_all_us": [1e6 * run[0] / run[5] for run in cost_runs],
    }
    if args.syscalls:
        traced_moves, calls = syscall_pass(binary, args, openings)
        figures["syscalls"] = (traced_moves, calls)
    if args.instructions:
        figures["instructions"] = instruction_pass(binary, args, openings)
    if delays:
        figures["reaction_median_us"] = statistics.median(delays)
        figures["reaction_p99_us"] = delays[min(len(delays) - 1, int(0.99 * len(delays)))]
    return figures


def show(label, f):
    print(f"{label}: {f['binary']}")
    print(f"  games played in {f['elapsed_s']:.1f} s, {f['moves']} moves")
    print(f"  manager CPU: {f['cpu_s']:.2f} s, {f['cpu_per_move_us']:.1f} us per move")
    if len(f["cpu_per_move_all_us"]) > 1:
        print(f"  (the median of {len(f['cpu_per_move_all_us'])} runs: "
              + ", ".join(f"{us:.1f}" for us in f["cpu_per_move_all_us"]) + " us per move)")
    print(f"  peak RSS (VmHWM): {f['peak_rss_mib']:.2f} MiB, of it anonymous (RssAnon) "
          f"{f['peak_anon_mib']:.2f} MiB")
    print(f"  threads (most seen): {f['threads']}")
    if f["reaction_way"] != "none" and "reaction_median_us" not in f:
        print(f"  reaction: none found by {f['reaction_way']} (with perf, a build that reads "
              "engine output on other threads than its game workers shows none)")
    if "syscalls" in f:
        moves, calls = f["syscalls"]
        kinds = sorted(calls.items(), key=lambda kv: -kv[1])[:6]
        print(f"  system calls per move (perf trace, {moves} moves): "
              f"{sum(calls.values()) / moves:.2f}; "
              + ", ".join(f"{name} {count / moves:.2f}" for name, count in kinds))
    if "instructions" in f:
        moves, total = f["instructions"]
        print(f"  instructions per move (callgrind, {moves} moves, the whole run): "
              f"{total / moves:,.0f}")
    if "reaction_median_us" in f:
        print(f"  reaction bestmove -> next go, by {f['reaction_way']} ({f['reactions']} moves): "
              f"median "
              f"{f['reaction_median_us']:.0f} us, p99 {f['reaction_p99_us']:.0f} us")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--baseline", help="a second build's binary, measured the same way")
    parser.add_argument("--games", type=int, default=400)
    parser.add_argument("--concurrency", type=int, default=8)
    parser.add_argument("--depth", type=int, default=1)
    parser.add_argument("--tc", help="a time control for both engines, such as 1+0.01")
    parser.add_argument("--start-timeout", type=int,
                        help="milliseconds each engine may take to start (on a crowded machine)")
    parser.add_argument("--reaction", choices=("perf", "probe", "none"), default="perf",
                        help="how the reaction time is taken, in a second run (default perf)")
    parser.add_argument("--repeat", type=int, default=1,
                        help="plain runs per build, the builds taking turns; the median is shown")
    parser.add_argument("--syscalls", action="store_true",
                        help="count the manager's system calls per move in one more run (perf)")
    parser.add_argument("--instructions", action="store_true",
                        help="count the manager's instructions per move in one more run "
                             "(valgrind)")
    parser.add_argument("--peer", type=peer_figure, action="append", default=[],
                        metavar="NAME=US_PER_MOVE",
                        help="another manager's CPU per move for the same match, in microseconds")
    args = parser.parse_args()
    if (args.reaction == "perf" or args.syscalls) and not shutil.which("perf"):
        sys.exit("perf is missing (Debian package linux-perf): use --reaction probe or none")
    if args.instructions and not shutil.which("valgrind"):
        sys.exit("valgrind is missing (Debian package valgrind): leave out --instructions")
    if not os.path.exists(ENGINE):
        sys.exit(f"{ENGINE} is missing (Debian package stockfish)")
    with tempfile.TemporaryDirectory(prefix="manager-cost-openings-") as directory:
        openings = os.path.join(directory, "openings.epd")
        generate_openings(openings, OPENINGS, 20261212)
        runs = [("build", os.path.abspath(args.binary))]
        if args.baseline:
            runs.append(("baseline", os.path.abspath(args.baseline)))
        load = os.getloadavg()
        cost_runs = {label: [] for label, _ in runs}
        # Taking turns, run by run, lets a load that comes and goes weigh on both builds alike.
        for _ in range(max(args.repeat, 1)):
            for label, binary in runs:
                cost_runs[label].append(cost_run(binary, args, openings))
        print(f"load average at the start: {' '.join(f'{x:.1f}' for x in load)} "
              f"on {os.cpu_count()} CPUs")
        results = {}
        for label, binary in runs:
            results[label] = measure(binary, args, openings, cost_runs[label])
            show(label, results[label])
            for name, us in args.peer:
                print(f"  CPU per move against {name}'s {us:g} us (given, not measured here): "
                      f"{results[label]['cpu_per_move_us'] / us:.2f}x")
    if "baseline" in results:
        b, a = results["baseline"], results["build"]
        print(f"CPU per move, build / baseline: {a['cpu_per_move_us'] / b['cpu_per_move_us']:.2f}")


if __name__ == "__main__":
    main()
