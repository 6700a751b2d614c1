#!/usr/bin/env python3
"""Runs scripts/check_layers.py on small trees built for each case, and on the repository itself.

Usage: check_layers_test.py SOURCE_ROOT

Each case writes a README whose Layout puts util below runner, one source file in util with the
case's include line, and expects the check to refuse the tree or to pass it.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

README = """# tree

## Layout

- `core/src/util/`: shared tools.
- `core/src/runner/`: the runner.

## Usage
"""

# (name, include line written in core/src/util/text.cpp, whether the check refuses the tree)
CASES = [
    ("quoted include up the layers", '#include "runner/run_loop.hpp"', True),
    ("angle include up the layers", "#include <runner/run_loop.hpp>", True),
    ("angle include without a blank", "#include<runner/run_loop.hpp>", True),
    ("indented angle include", "  #  include <runner/run_loop.hpp>", True),
    ("angle include of its own folder", "#include <util/json.hpp>", False),
    ("standard library header", "#include <vector>", False),
    ("library header with a folder", "#include <fmt/format.h>", False),
    ("quoted include beside the file", '#include "json.hpp"', False),
    ("angle name of a file beside it", "#include <json.hpp>", False),
]


def build_tree(root: Path, include_line: str):
    (root / "README.md").write_text(README, encoding="utf-8")
    util = root / "core" / "src" / "util"
    runner = root / "core" / "src" / "runner"
    util.mkdir(parents=True)
    runner.mkdir(parents=True)
    (util / "json.hpp").write_text("#pragma once\n", encoding="utf-8")
    (runner / "run_loop.hpp").write_text('#pragma once\n#include "util/json.hpp"\n',
                                         encoding="utf-8")
    (util / "text.cpp").write_text(f"{include_line}\nint text();\n", encoding="utf-8")


def check(script: Path, root: Path):
    return subprocess.run([sys.executable, str(script), str(root)], capture_output=True,
                          text=True, timeout=60)


def main():
    source_root = Path(sys.argv[1])
    script = source_root / "scripts" / "check_layers.py"
    failures = []
    for name, include_line, refused in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            build_tree(root, include_line)
            result = check(script, root)
            if (result.returncode == 1) != refused or result.returncode not in (0, 1):
                failures.append(f"{name}: exit {result.returncode}, expected "
                                f"{1 if refused else 0}\n{result.stderr}")
            elif refused and "core/src/util/text.cpp:1:" not in result.stderr:
                failures.append(f"{name}: the refusal names no file and line\n{result.stderr}")
    result = check(script, source_root)
    if result.returncode != 0:
        failures.append(f"the repository itself: exit {result.returncode}\n{result.stderr}")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(CASES) + 1 - len(failures)} of {len(CASES) + 1} cases hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
