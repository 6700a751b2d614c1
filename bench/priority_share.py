#!/usr/bin/env python3
"""How engines share a loaded machine by their priority, in one sitting, as ratios of CPU time.

    bench/priority_share.py BUILD/app/vantorelle [--previous OTHER/app/vantorelle]
                            [--cores 6,7] [--window 8] [--reps 3]
                            [--loops N] [--run-nice N] [--priority P]
                            [--only rank,niced,fairness,start,losses,sessions]

Everything runs pinned (taskset) to `--cores`; the first of them is "the core". Runs and busy
jobs are each started in a session of their own, as from separate terminals, and every figure is
CPU time (user + system, /proc) taken over `--window` seconds of play, from a second after every
run's first game started (its engines started, their priority applied):

- rank: two runs share the core beside a busy loop, X's engines at each priority and Y's at
  normal; prints X's share of the two runs' engines' CPU (0.5: alike);
- niced: a run started under `nice -n 19` and one started plainly, each beside the same busy loop
  on the core; prints the engines' share of the core, and the niced run's over the plain one's;
- fairness: a job of 6 busy loops on all of `--cores` beside a run of 4 games at once there;
  prints the job's CPU beside this build over its CPU beside `--previous` (1: the run takes no
  more from other work than the previous release did);
- start: six Stockfish started at once beside busy loops, each in a session of its own, as dense
  on `--cores` as 60 on 8 cores (or `--loops` of them); prints each engine's time from its start
  to `uciok`;
- losses: a 1+0.01 match of 4 games at once beside the same loops; prints its games lost on time.
- sessions: an `idle` match of 4 games at once run as an unprivileged user (`--user`) beside 60
  busy sessions (`--loops`), each also asking for its session's nice value every millisecond as
  that user, as scripts that set it do: the system takes one such change a tenth of a second
  across the machine. Prints, for each run, how many of its engines ended at each session nice
  value (read from /proc/PID/autogroup while they play, the last reading of each engine).

The start and losses runs are started under `nice -n` `--run-nice` and set their engines'
`priority` to `--priority` (default: plainly, at normal).

With `--previous` (a build of the release before engines got sessions of their own) the rank,
niced, start and losses figures are printed for it as well. Engines are Stockfish at 1 thread and
16 MiB of hash. The script says the machine's load and whether it schedules by session.
"""
import argparse
import contextlib
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

STOCKFISH = "/usr/games/stockfish"
PRIORITIES = ["high", "above-normal", "normal", "below-normal", "idle"]
WARM_UP = 1.0


def proc_stats():
    """(pid, fields of /proc/PID/stat after the command name) of every live process."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                yield int(name), f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue


def tree_cpu(root, own=True):
    """CPU seconds of `root`'s tree: every live process in it, and what each has reaped; without
    `own`, the root's own time left out (its children's alone)."""
    parent, times = {}, {}
    for pid, fields in proc_stats():
        parent[pid] = int(fields[1])
        utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
        times[pid] = (utime + stime, cutime + cstime)
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid, (mine, reaped) in times.items():
        p = pid
        while p > 1 and p != root:
            p = parent.get(p, 0)
        if p != root:
            continue
        total += reaped + (mine if own or pid != root else 0)
    return total / ticks


def pinned(cores, argv):
    return ["taskset", "-c", cores] + argv


def busy_job(cores, loops):
    """A job of `loops` busy loops in a session of its own."""
    script = f"for i in $(seq {loops}); do (while :; do :; done) & done; wait"
    return subprocess.Popen(pinned(cores, ["sh", "-c", script]), start_new_session=True)


def stop(proc):
    """Kills a job's or a run's whole session and reaps it."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


def write_spec(work, name, priority="normal", concurrency=1, tc=None, debug=False, games=400):
    out = os.path.join(work, name)
    shutil.rmtree(out, ignore_errors=True)
    each = f'tc = "{tc}"\n' if tc else 'st = 1\ntimemargin = 60000\n'
    spec = (f'format = "match"\ngames = {games}\nconcurrency = {concurrency}\n'
            f'\n[each]\n{each}start-timeout = 60000\nstall-timeout = 60000\n'
            f'option = {{ "Hash" = 16, "Threads" = 1 }}\n'
            f'[[engine]]\nname = "a"\ncmd = "{STOCKFISH}"\n'
            f'[[engine]]\nname = "b"\ncmd = "{STOCKFISH}"\n'
            f'[resources]\npriority = "{priority}"\n'
            f'[output]\ndir = "{out}"\nquiet = true\ndebug = {"true" if debug else "false"}\n')
    path = out + ".toml"
    with open(path, "w") as f:
        f.write(spec)
    return path, out


def start_run(program, cores, spec, nice=0, env=None):
    argv = pinned(cores, [program, "run", spec])
    if nice:
        argv = ["nice", "-n", str(nice)] + argv
    return subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True, env=env)


def playing(out):
    """Whether the run into `out` has started a game: its engines have started, and their
    priority has been applied."""
    try:
        with open(os.path.join(out, "events.jsonl")) as log:
            return '"game_started"' in log.read()
    except OSError:
        return False


def measure(procs, window, own=None, outs=()):
    """CPU seconds each of `procs` (engines only, for a run) used over `window` seconds, once the
    runs into `outs` play and a warm-up has passed."""
    own = own or [True] * len(procs)
    deadline = time.time() + 120
    while time.time() < deadline and not all(playing(out) for out in outs):
        time.sleep(0.2)
    time.sleep(WARM_UP)
    before = [tree_cpu(p.pid, o) for p, o in zip(procs, own)]
    time.sleep(window)
    return [tree_cpu(p.pid, o) - b for p, o, b in zip(procs, own, before)]


def summary(values, digits=3):
    values = sorted(values)
    return (f"{statistics.median(values):.{digits}f} "
            f"[{values[0]:.{digits}f}-{values[-1]:.{digits}f}]")


def rank(program, work, core, window, reps):
    print(f"rank: X's share of two runs' engines on CPU {core} beside a busy loop "
          "(X at the priority, Y at normal)")
    for priority in PRIORITIES:
        shares = []
        for rep in range(reps):
            job = busy_job(core, 1)
            x_spec, x_out = write_spec(work, f"x-{priority}-{rep}", priority)
            y_spec, y_out = write_spec(work, f"y-{priority}-{rep}")
            x, y = start_run(program, core, x_spec), start_run(program, core, y_spec)
            try:
                cx, cy = measure([x, y], window, [False, False], [x_out, y_out])
            finally:
                for p in (x, y, job):
                    stop(p)
            shares.append(cx / (cx + cy) if cx + cy else float("nan"))
        print(f"  {priority:13} {summary(shares)}", flush=True)


def niced(program, work, core, window, reps):
    print(f"niced: the engines' share of CPU {core} beside a busy loop in another session")
    shares = {0: [], 19: []}
    for rep in range(reps):
        for nice in (0, 19):
            job = busy_job(core, 1)
            spec, out = write_spec(work, f"niced-{nice}-{rep}")
            run = start_run(program, core, spec, nice)
            try:
                (cpu,) = measure([run], window, [False], [out])
            finally:
                stop(run)
                stop(job)
            shares[nice].append(cpu / window)
    ratios = [n / p for n, p in zip(shares[19], shares[0])]
    print(f"  plain run     {summary(shares[0])}\n  nice -n 19    {summary(shares[19])}\n"
          f"  niced / plain {summary(ratios)}", flush=True)


def fairness(program, previous, work, cores, window, reps):
    print(f"fairness: a job of 6 busy loops on CPUs {cores} beside a run of 4 games at once; "
          "the job's CPU beside this build over beside the previous one")
    ratios = []
    for rep in range(reps):
        got = {}
        for name, binary in (("this", program), ("previous", previous)):
            job = busy_job(cores, 6)
            spec, out = write_spec(work, f"fair-{name}-{rep}", concurrency=4)
            run = start_run(binary, cores, spec)
            try:
                got[name], _ = measure([job, run], window, outs=[out])
            finally:
                stop(run)
                stop(job)
        ratios.append(got["this"] / got["previous"])
        print(f"  job's CPU: beside this {got['this']:.2f} s, beside the previous "
              f"{got['previous']:.2f} s", flush=True)
    print(f"  ratio {summary(ratios)}", flush=True)


@contextlib.contextmanager
def dense_loops(cores, loops=None):
    """`loops` busy loops each in a session of its own while the block runs, their count given to
    it; by default as many on `cores` as 60 on 8 cores."""
    count = loops or max(1, round(60 * len(cores.split(",")) / 8))
    started = [busy_job(cores, 1) for _ in range(count)]
    try:
        yield count
    finally:
        for loop in started:
            stop(loop)


def uciok_times(transcripts):
    """Seconds from each engine's start to its `uciok`, from the transcripts' times of day."""
    def seconds(stamp):
        h, m, s = stamp.split(":")
        return int(h) * 3600 + int(m) * 60 + float(s)
    times = []
    for name in os.listdir(transcripts):
        started = None
        with open(os.path.join(transcripts, name)) as f:
            for line in f:
                head = re.match(r"=== .* started \S+ (\S+) ===", line)
                if head:
                    started = seconds(head.group(1))
                elif started is not None and line.rstrip().endswith("uciok"):
                    times.append(seconds(line.split()[0]) - started)
                    started = None
    return times


def run_kind(nice, priority):
    return f"run under nice {nice}, engines at {priority}"


def start_speed(binaries, work, cores, reps, loop_count=None, nice=0, priority="normal"):
    with dense_loops(cores, loop_count) as count:
        print(f"start: six Stockfish at once beside {count} busy loops on CPUs {cores}, "
              f"{run_kind(nice, priority)}: seconds from start to uciok")
        for name, binary in binaries:
            times = []
            for rep in range(reps):
                spec, out = write_spec(work, f"start-{name}-{rep}", priority, concurrency=3,
                                       debug=True, games=6)
                run = start_run(binary, cores, spec, nice)
                try:
                    deadline = time.time() + 120
                    while time.time() < deadline and len(uciok_times_safe(out)) < 6:
                        time.sleep(0.2)
                finally:
                    stop(run)
                times += uciok_times_safe(out)
            print(f"  {name:9} {summary(times, 2)} over {len(times)} starts", flush=True)


def uciok_times_safe(out):
    transcripts = os.path.join(out, "transcripts")
    return uciok_times(transcripts) if os.path.isdir(transcripts) else []


def time_losses(binaries, work, cores, games, loop_count=None, nice=0, priority="normal"):
    with dense_loops(cores, loop_count) as count:
        print(f"losses: a 1+0.01 match of 4 games at once beside {count} busy loops on CPUs "
              f"{cores}, {run_kind(nice, priority)}")
        for name, binary in binaries:
            spec, out = write_spec(work, f"losses-{name}", priority, concurrency=4, tc="1+0.01",
                                   games=games)
            run = start_run(binary, cores, spec, nice)
            try:
                run.wait()
            finally:
                stop(run)
            ended = lost = 0
            with open(os.path.join(out, "events.jsonl")) as log:
                for line in log:
                    if '"game_ended"' in line:
                        ended += 1
                        lost += '"time_forfeit"' in line
            print(f"  {name:9} {lost} of {ended} games lost on time", flush=True)


def as_user(user, argv):
    return ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + argv


@contextlib.contextmanager
def asking_sessions(cores, user, count):
    """`count` sessions of `user`, each a busy loop on `cores` and a process that asks for the
    session's nice value 19 every millisecond, while the block runs."""
    asker = ("import os, time\n"
             "while True:\n"
             "    try:\n"
             "        with open(f'/proc/{os.getpid()}/autogroup', 'w') as f:\n"
             "            f.write('19')\n"
             "    except OSError:\n"
             "        pass\n"
             "    time.sleep(0.001)\n")
    # The loop is busy on `cores`; the asker runs where there is room, so that it asks as often
    # as it says.
    script = (f"taskset -c {cores} sh -c 'while :; do :; done' & "
              f"exec /usr/bin/python3 -c \"{asker}\"")
    started = [subprocess.Popen(as_user(user, ["sh", "-c", script]), start_new_session=True)
               for _ in range(count)]
    try:
        yield
    finally:
        for session in started:
            stop(session)


def engine_session_nices(run_pid):
    """The session nice value of every engine process of the run: each child of the run that
    leads a session of its own (/proc/PID/autogroup: "/autogroup-N nice V")."""
    nices = {}
    for pid, fields in proc_stats():
        if int(fields[1]) != run_pid or int(fields[3]) != pid:
            continue
        try:
            with open(f"/proc/{pid}/autogroup") as f:
                nices[pid] = int(f.read().split()[-1])
        except (OSError, ValueError, IndexError):
            continue
    return nices


def nice_tally(seen):
    """"5 at 0, 3 at 19": how many of the engines `seen` (pid: nice) were at each value."""
    values = list(seen.values())
    return ", ".join(f"{values.count(nice)} at {nice}" for nice in sorted(set(values)))


def session_nices(binaries, work, cores, games, user, loop_count=None):
    count = loop_count or 60
    with asking_sessions(cores, user, count):
        print(f"sessions: an idle 1+0.01 match of 4 games at once as user {user} beside {count} "
              f"busy sessions asking for their nice value, on CPUs {cores}: engines by the "
              "session nice they ended at", flush=True)
        # The unprivileged run writes its output directory there.
        os.chmod(work, 0o777)
        for name, binary in binaries:
            spec, out = write_spec(work, f"sessions-{name}", "idle", concurrency=4, tc="1+0.01",
                                   games=games)
            errors = os.path.join(work, f"sessions-{name}.err")
            with open(errors, "w") as err:
                run = subprocess.Popen(pinned(cores, as_user(user, [binary, "run", spec])),
                                       stdout=subprocess.DEVNULL, stderr=err,
                                       start_new_session=True)
            first, last = {}, {}
            try:
                while run.poll() is None:
                    for pid, nice in engine_session_nices(run.pid).items():
                        first.setdefault(pid, nice)
                        last[pid] = nice
                    time.sleep(0.1)
            finally:
                stop(run)
            print(f"  {name:9} {len(last)} engines; first seen: {nice_tally(first)}; "
                  f"last seen: {nice_tally(last)}", flush=True)
            with open(errors) as err:
                for line in err:
                    if "session" in line:
                        print(f"    {line.rstrip()}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("--previous")
    parser.add_argument("--cores", default="6,7")
    parser.add_argument("--window", type=float, default=8.0)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--games", type=int, default=48)
    parser.add_argument("--loops", type=int,
                        help="busy loops for start and losses (default: 60 on 8 cores, scaled)")
    parser.add_argument("--run-nice", type=int, default=0,
                        help="nice value the start and losses runs are started under")
    parser.add_argument("--priority", default="normal", choices=PRIORITIES,
                        help="engines' priority in the start and losses runs")
    parser.add_argument("--user", default="65534",
                        help="the unprivileged user (and group) id of the sessions check")
    parser.add_argument("--only", default="rank,niced,fairness,start,losses")
    args = parser.parse_args()
    # A bench stopped with SIGTERM still ends its runs and busy loops on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    program = os.path.abspath(args.program)
    previous = os.path.abspath(args.previous) if args.previous else None
    only = args.only.split(",")
    core = args.cores.split(",")[0]
    with open("/proc/sys/kernel/sched_autogroup_enabled") as f:
        autogroup = f.read().strip() == "1"
    print(f"load {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs; autogroup "
          f"{'on' if autogroup else 'off'}; window {args.window} s, {args.reps} reps", flush=True)
    binaries = [("this", program)] + ([("previous", previous)] if previous else [])
    work = tempfile.mkdtemp(prefix="priority-share-")
    try:
        for name, binary in binaries:
            if len(binaries) > 1:
                print(f"== {name}")
            if "rank" in only:
                rank(binary, work, core, args.window, args.reps)
            if "niced" in only:
                niced(binary, work, core, args.window, args.reps)
        if "fairness" in only and previous:
            fairness(program, previous, work, args.cores, args.window, args.reps)
        if "start" in only:
            start_speed(binaries, work, args.cores, args.reps, args.loops, args.run_nice,
                        args.priority)
        if "losses" in only:
            time_losses(binaries, work, args.cores, args.games, args.loops, args.run_nice,
                        args.priority)
        if "sessions" in only:
            session_nices(binaries, work, args.cores, args.games, args.user, args.loops)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"load {os.getloadavg()[0]:.1f} at the end", flush=True)


if __name__ == "__main__":
    sys.exit(main())
