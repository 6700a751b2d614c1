#!/usr/bin/env python3
"""Fails when an include runs up the layer order that the README's Layout section states.

The Layout lists every folder of core/src and app/src from the bottom layer up, one bullet each,
the folder first in backquotes. A source file may include files of its own folder and of the
folders listed before it, never of one listed after it; a folder that the list leaves out is an
error too, so the list and the tree cannot drift apart. A file's folder is the first folder below
core/src or app/src (the root of each counts as a folder of its own).
Both forms of an include are read: the compiler finds "runner/run_loop.hpp" and
<runner/run_loop.hpp> alike through the include directories, so either can run up the layers.
Prints every offending include as FILE:LINE: what it includes, and exits 1 when there is any.
With an argument, checks the repository rooted there in place of the one holding this script.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TREES = (ROOT / "core" / "src", ROOT / "app" / "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
LAYOUT_ENTRY = re.compile(r"^- `((?:core|app)/src/(?:[a-z_]+/)?)`")


def layout_order(readme: pathlib.Path):
    """The folders of the Layout section, bottom first, as 'core/src/' or 'core/src/NAME/'."""
    order = []
    in_layout = False
    for line in readme.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_layout = line.strip() == "## Layout"
            continue
        match = LAYOUT_ENTRY.match(line) if in_layout else None
        if match:
            order.append(match.group(1))
    return order


def folder_of(path: pathlib.Path):
    """'core/src/' or 'core/src/NAME/' (likewise under app/src), or None outside both trees."""
    for tree in TREES:
        if path.is_relative_to(tree):
            parts = path.relative_to(tree).parts
            base = tree.relative_to(ROOT).as_posix() + "/"
            return base if len(parts) == 1 else f"{base}{parts[0]}/"
    return None


def resolve(source: pathlib.Path, name: str, quoted: bool):
    """The file an include names, or None for one outside both trees (the standard library's).

    Only the quoted form is looked up beside the including file first."""
    for base in ((source.parent,) if quoted else ()) + TREES:
        candidate = (base / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def main():
    order = layout_order(ROOT / "README.md")
    if len(order) < 2:
        print("layering: the README's Layout lists no folders", file=sys.stderr)
        return 1
    rank = {folder: index for index, folder in enumerate(order)}
    failures = []
    for tree in TREES:
        for source in sorted(tree.rglob("*")):
            if source.suffix not in (".cpp", ".hpp", ".h"):
                continue
            own = folder_of(source)
            if own not in rank:
                failures.append(f"{source.relative_to(ROOT)}: {own} is not in the README's Layout")
                continue
            text = source.read_text(encoding="utf-8")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1) or match.group(2)
                target = resolve(source, name, quoted=match.group(1) is not None)
                theirs = folder_of(target) if target else None
                if theirs is None or theirs == own:
                    continue
                if theirs not in rank or rank[theirs] > rank[own]:
                    where = source.relative_to(ROOT)
                    failures.append(f"{where}:{number}: {own} includes {theirs} ({name}),"
                                    " which the Layout puts above it")
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print(f"layering: {len(failures)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1:
        ROOT = pathlib.Path(sys.argv[1]).resolve()
        TREES = (ROOT / "core" / "src", ROOT / "app" / "src")
    sys.exit(main())
