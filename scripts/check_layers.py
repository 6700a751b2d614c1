#!/usr/bin/env python3
"""Fails when an include runs against the layers: platform <- util <- core subsystems <- app.

core/src/platform may include only itself and the vocabulary at the root of core/src; util may
include itself, platform and the root; nothing under core/ may include a file of app/; and a
subsystem never includes one that sits on top of it (BELOW lists those pairs).
Prints every offending include as FILE:LINE: what it includes, and exits 1 when there is any.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORE = ROOT / "core" / "src"
APP = ROOT / "app" / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def resolve(source: pathlib.Path, name: str, roots):
    for base in (source.parent, *roots):
        candidate = (base / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def layer(path: pathlib.Path):
    """'platform', 'util', 'root', a subsystem folder name, 'app', or None outside both trees."""
    if path.is_relative_to(APP):
        return "app"
    if not path.is_relative_to(CORE):
        return None
    parts = path.relative_to(CORE).parts
    return "root" if len(parts) == 1 else parts[0]


ALLOWED = {"platform": {"platform", "root"}, "util": {"util", "platform", "root"}}
# Subsystem folders that the second one of each pair is built on, so the first must not include it.
BELOW = {("game_loop", "runner"), ("run_control", "runner"), ("run_control", "game_loop"),
         ("chess", "openings"), ("config", "records")}


def main():
    failures = []
    for source in sorted(CORE.rglob("*")):
        if source.suffix not in (".cpp", ".hpp", ".h"):
            continue
        own = layer(source)
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(source, match.group(1), (CORE, APP))
            if target is None:
                continue
            theirs = layer(target)
            wrong = (theirs == "app" or (own in ALLOWED and theirs not in ALLOWED[own])
                     or (own, theirs) in BELOW)
            if wrong:
                where = source.relative_to(ROOT)
                failures.append(f"{where}:{number}: {own} includes {theirs} ({match.group(1)})")
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print(f"layering: {len(failures)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
