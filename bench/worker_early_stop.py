#!/usr/bin/env python3
"""Workers stopped in their first milliseconds, and the same request sent again.

    bench/worker_early_stop.py BUILD/app/vantorelle [--stops 40] [--window-ms 80]
                               [--signals TERM,KILL] [--dispatches 10]
                               [--dispatch-window-ms 400] [--keep DIR]

A dispatcher retries a shard, and a stopped dispatch is continued, by sending the same request to
the same job id. A worker may be stopped at any instant of its start: whatever it leaves in its
job directory must let that request run. For each signal, `--stops` workers are started on a
two-game job of their own, each sent the signal at an instant swept evenly over the first
`--window-ms` milliseconds after its start (no instant is judged: the sweep only spreads the stops
over the start); then the same request is sent to a fresh worker, which must answer success with
both games. Then `--dispatches` real `dispatch` commands of two shards are stopped by SIGINT at
instants swept over their first `--dispatch-window-ms` milliseconds (their workers start some
way into it), and each is continued with the same command.

It prints, per signal, how many stopped workers' requests were continued, how many of the stops
came before the worker had answered, and what the stopped workers left in their job directories;
then how many stopped dispatches were continued. The instant engine of startup_cost.py plays the
games (each ends at its first move). Runs on a busy machine as it is: say the load beside the
figures. Exit status 1 when any request could not be continued.
"""
import argparse
import collections
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_cost import build_engine  # noqa: E402

GAMES = 2


def job_spec(engine):
    engines = "".join(
        f'[[engine]]\nname = "{name}"\ncmd = "{engine}"\nst = 0.05\ntimemargin = 1000\n'
        for name in ("Alpha", "Beta")
    )
    return f"games = {GAMES}\nseed = 42\n" + engines


def request(job_id, spec):
    return json.dumps({"schema_version": 1, "job_id": job_id, "config_toml": spec})


def send(binary, root, text):
    """A worker answering `text` to its end: its response, or None with what it said."""
    done = subprocess.run([binary, "worker", "--root", root], input=text.encode(),
                          capture_output=True, timeout=300)
    try:
        return json.loads(done.stdout), ""
    except ValueError:
        return None, done.stderr.decode(errors="replace")


def stop_one(binary, root, text, delay, sig):
    """Starts a worker on `text`, sends it `sig` `delay` seconds after its start; True when the
    signal ended it (it had not answered yet)."""
    worker = subprocess.Popen([binary, "worker", "--root", root], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    started = time.monotonic()
    try:
        worker.stdin.write(text.encode())
        worker.stdin.close()
    except BrokenPipeError:
        pass
    time.sleep(max(0.0, started + delay - time.monotonic()))
    try:
        worker.send_signal(sig)
    except ProcessLookupError:
        pass
    answer = worker.stdout.read()
    worker.wait()
    return worker.returncode < 0 and not answer


def leftovers(job_dir):
    if not os.path.isdir(job_dir):
        return "(no directory)"
    names = sorted(os.listdir(job_dir))
    return " ".join(names) if names else "(empty)"


def sweep_workers(binary, work, engine, sig, stops, window_ms):
    root = os.path.join(work, f"root-{sig.name}")
    spec = job_spec(engine)
    continued = early = 0
    left = collections.Counter()
    failures = []
    for k in range(stops):
        delay = window_ms / 1000 * k / max(1, stops - 1)
        job_id = f"{sig.name}-{k}"
        text = request(job_id, spec)
        if stop_one(binary, root, text, delay, sig):
            early += 1
            left[leftovers(os.path.join(root, job_id))] += 1
        response, err = send(binary, root, text)
        if response and response.get("success") and response.get("games") == GAMES:
            continued += 1
        else:
            failures.append(f"{job_id} (stopped at {delay * 1000:.0f} ms): "
                            f"{(response or {}).get('error') or err.strip()}")
    print(f"{sig.name}: {continued} of {stops} requests continued; {early} stops came before "
          f"the worker answered")
    for state, count in left.most_common():
        print(f"  {count:3d} left {state}")
    for failure in failures:
        print(f"  not continued: {failure}")
    return not failures


def dispatch_command(binary, work, engine, index):
    match = os.path.join(work, "match.toml")
    with open(match, "w") as f:
        f.write(job_spec(engine).replace(f"games = {GAMES}", "games = 4"))
    spec = os.path.join(work, "local.toml")
    with open(spec, "w") as f:
        f.write(f'name = "local"\ncmd = "{binary}"\n'
                f'args = ["worker", "--root", "{os.path.join(work, "dispatch-root")}"]\n')
    return [binary, "dispatch", match, "--worker-spec", spec, "--worker-spec", spec,
            "--job", f"stopped-{index}"]


def sweep_dispatches(binary, work, engine, count, window_ms):
    continued = stopped = 0
    failures = []
    for k in range(count):
        command = dispatch_command(binary, work, engine, k)
        delay = window_ms / 1000 * k / max(1, count - 1)
        dispatch = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    start_new_session=True)
        time.sleep(delay)
        dispatch.send_signal(signal.SIGINT)
        err = dispatch.communicate(timeout=300)[1].decode(errors="replace")
        stopped += "dispatch stopped by a signal" in err
        again = subprocess.run(command, capture_output=True, timeout=300)
        if again.returncode == 0:
            continued += 1
        else:
            failures.append(f"stopped-{k} (stopped at {delay * 1000:.0f} ms): "
                            f"{again.stdout.decode(errors='replace').strip()}")
    print(f"dispatch: {continued} of {count} stopped dispatches continued; {stopped} were stopped "
          f"before they ended")
    for failure in failures:
        print(f"  not continued: {failure}")
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("--stops", type=int, default=40)
    parser.add_argument("--window-ms", type=float, default=80)
    parser.add_argument("--signals", default="TERM,KILL")
    parser.add_argument("--dispatches", type=int, default=10)
    parser.add_argument("--dispatch-window-ms", type=float, default=400)
    parser.add_argument("--keep", help="work in DIR and keep it")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    work = args.keep or tempfile.mkdtemp(prefix="worker-early-stop-")
    os.makedirs(work, exist_ok=True)
    print(f"load average at start: {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
    try:
        engine = build_engine(work)
        sound = True
        for name in filter(None, args.signals.split(",")):
            sig = signal.Signals["SIG" + name.strip()]
            sound &= sweep_workers(binary, work, engine, sig, args.stops, args.window_ms)
        if args.dispatches:
            sound &= sweep_dispatches(binary, work, engine, args.dispatches,
                                      args.dispatch_window_ms)
        print(f"load average at end: {os.getloadavg()[0]:.1f}")
        return 0 if sound else 1
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
