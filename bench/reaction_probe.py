#!/usr/bin/env python3
"""A pass-through between the manager and one UCI engine that logs when lines cross it.

    reaction_probe.py LOG ENGINE [ARGS...]

Relays both ways, unchanged, and appends to LOG one line per "bestmove" the engine sends and per
"go" the manager sends: the CLOCK_MONOTONIC time in nanoseconds, taken right after the bestmove
was handed to the manager and right after the go was read, the probe's process id, the word, the
position the search was for (the last "position" command) and, for a bestmove, its move.
manager_cost.py pairs each bestmove with the next go for the position that follows it.
"""
import os
import select
import subprocess
import sys
import time


def main():
    log_path, command = sys.argv[1], sys.argv[2:]
    engine = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    to_engine, from_engine = engine.stdin.fileno(), engine.stdout.fileno()
    # Each stamp is appended at once: the manager may kill the probe when the game is over.
    log = os.open(log_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    position = ""
    pending = {0: b"", from_engine: b""}
    open_fds = [0, from_engine]
    while open_fds:
        ready, _, _ = select.select(open_fds, [], [])
        for fd in ready:
            data = os.read(fd, 65536)
            now = time.monotonic_ns()
            if not data:
                open_fds.remove(fd)
                if fd == 0:
                    engine.stdin.close()
                continue
            if fd == 0:
                os.write(to_engine, data)
            else:
                os.write(1, data)
                now = time.monotonic_ns()
            pending[fd] += data
            *lines, pending[fd] = pending[fd].split(b"\n")
            for line in lines:
                text = line.decode(errors="replace").strip()
                if fd == 0 and text.startswith("position"):
                    position = text
                elif fd == 0 and text.startswith("go"):
                    os.write(log, f"{now} {os.getpid()} go {position}\n".encode())
                elif fd != 0 and text.startswith("bestmove"):
                    move = text.split()[1] if len(text.split()) > 1 else ""
                    os.write(log, f"{now} {os.getpid()} bestmove {position} | {move}\n".encode())
    engine.wait()


if __name__ == "__main__":
    main()
