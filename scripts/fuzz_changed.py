#!/usr/bin/env python3
"""Prints the fuzz harnesses (one NAME_fuzz a line) whose reader changed since a base commit.

    scripts/fuzz_changed.py BASE HARNESS...

A harness's reader is its own source, seeds and dictionary, the headers it includes and, within
the folder of each of those, every header reached from them, each with its .cpp beside it. A
change is any difference between BASE and the work tree (committed or not). Without a usable
BASE every harness is printed.
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ROOT / "core" / "src"
FUZZ = ROOT / "tests" / "fuzz"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def includes(path):
    try:
        return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))
    except OSError:
        return []


def reader_files(harness):
    source = FUZZ / f"{harness}.cpp"
    name = harness.removesuffix("_fuzz")
    files = {source, FUZZ / "fuzz_support.hpp", FUZZ / "dict" / f"{name}.dict"}
    corpus = FUZZ / "corpus" / name
    pending = []
    folders = set()
    for header in includes(source):
        path = SOURCES / header
        if path.is_file():
            pending.append(path)
            folders.add(path.parent)
    seen = set()
    while pending:
        header = pending.pop()
        if header in seen:
            continue
        seen.add(header)
        files.add(header)
        files.add(header.with_suffix(".cpp"))
        for included in includes(header):
            path = SOURCES / included
            if path.is_file() and path.parent in folders:
                pending.append(path)
    relative = {str(f.relative_to(ROOT)) for f in files}
    return relative, str(corpus.relative_to(ROOT)) + "/"


def changed_files(base):
    out = subprocess.run(["git", "-C", str(ROOT), "diff", "--name-only", base, "--"],
                         capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return set(out.stdout.split())


def main():
    base, harnesses = sys.argv[1], sys.argv[2:]
    changed = changed_files(base) if base else None
    for harness in harnesses:
        if changed is None:
            print(harness)
            continue
        files, corpus = reader_files(harness)
        if changed & files or any(path.startswith(corpus) for path in changed):
            print(harness)


if __name__ == "__main__":
    main()
