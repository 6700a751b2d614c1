#!/usr/bin/env python3
"""How often a start failure says why: an engine that exits at once, quoted by each command.

    bench/start_failure_quotes.py BUILD/app/vantorelle [--tries 50] [--busy 0]

The engine is a shell that writes its reason on standard error and exits with status 3 before it
reads anything, so the manager's "uci" meets either a live pipe or a closed one, as the race
falls. For `compliance` and for `probe` it counts the tries whose output names both the exit
status and the reason, and prints "COMMAND: N of TRIES quoted" with the first output that did not.
`--busy N` runs N busy loops beside it, for a loaded machine's timing.
"""
import argparse
import contextlib
import multiprocessing
import subprocess
import sys

ENGINE = "echo 'no weights found' >&2; exit 3"
WANTED = ("exit status 3", "no weights found")


def busy_loop():
    while True:
        pass


@contextlib.contextmanager
def busy(count):
    loops = [multiprocessing.Process(target=busy_loop, daemon=True) for _ in range(count)]
    for loop in loops:
        loop.start()
    try:
        yield
    finally:
        for loop in loops:
            loop.terminate()
            loop.join()


def command_line(binary, command):
    if command == "compliance":
        return [binary, "compliance", "/bin/sh", "--arg=-c", "--arg", ENGINE]
    return [binary, "probe", "/bin/sh", "--arg=-c", "--arg", ENGINE]


def count(binary, command, tries):
    quoted = 0
    missed = None
    for _ in range(tries):
        done = subprocess.run(command_line(binary, command), capture_output=True, text=True,
                              timeout=60)
        said = done.stdout + done.stderr
        if all(word in said for word in WANTED):
            quoted += 1
        elif missed is None:
            missed = said
    return quoted, missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--tries", type=int, default=50)
    parser.add_argument("--busy", type=int, default=0)
    args = parser.parse_args()
    with busy(args.busy):
        for command in ("compliance", "probe"):
            quoted, missed = count(args.binary, command, args.tries)
            print(f"{command}: {quoted} of {args.tries} quoted")
            if missed is not None:
                print(f"  first miss: {missed.strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
