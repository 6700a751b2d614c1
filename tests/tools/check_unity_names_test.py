#!/usr/bin/env python3
"""Runs scripts/check_unity_names.py on small trees built for each case, and on the repository.

Usage: check_unity_names_test.py SOURCE_ROOT

Each case writes two files of one program (or of two programs) and expects the check to refuse
the tree or to pass it.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

ANON = "namespace vantorelle {{\nnamespace {{\n\n{}\n\n}}  // namespace\n}}  // namespace vantorelle\n"

# (name, first file, its text, second file, its text, whether the check refuses the tree)
CASES = [
    ("helpers that would overload", "core/src/a/x.cpp", ANON.format("int helper(int v) {\n  return v;\n}"),
     "core/src/b/y.cpp", ANON.format("int helper(long v) {\n  return 1;\n}"), True),
    ("constants of one name", "app/src/x.cpp", ANON.format('constexpr auto kRole = "engine";'),
     "app/src/live/y.cpp", ANON.format('constexpr auto kRole = "kibitzer";'), True),
    ("static functions", "core/src/a/x.cpp", "static int helper() {\n  return 0;\n}\n",
     "core/src/b/y.cpp", "static bool helper() {\n  return true;\n}\n", True),
    ("types of one name", "tests/e2e/x_test.cpp", ANON.format("struct Outcome {\n  int code;\n};"),
     "tests/e2e/y_test.cpp", ANON.format("struct Outcome {\n  long code;\n};"), True),
    ("aliases of one type", "core/src/a/x.cpp", ANON.format("using Clock = std::chrono::steady_clock;"),
     "core/src/b/y.cpp", ANON.format("using Clock = std::chrono::steady_clock;"), False),
    ("aliases of two types", "core/src/a/x.cpp", ANON.format("using Clock = std::chrono::steady_clock;"),
     "core/src/b/y.cpp", ANON.format("using Clock = std::chrono::system_clock;"), True),
    ("two programs", "tests/core/a/x_test.cpp", ANON.format("int helper() {\n  return 0;\n}"),
     "tests/core/b/y_test.cpp", ANON.format("int helper() {\n  return 0;\n}"), False),
    ("distinct names", "core/src/a/x.cpp", ANON.format("int first_helper() {\n  return 0;\n}"),
     "core/src/b/y.cpp", ANON.format("int second_helper() {\n  return 0;\n}"), False),
    ("members and using-declarations", "core/src/a/x.cpp",
     ANON.format("using testing::write_file;\nusing enum Color;") + "int Board::helper() {\n  return 0;\n}\n",
     "core/src/b/y.cpp",
     ANON.format("using testing::write_file;\nusing enum Color;") + "int Game::helper() {\n  return 0;\n}\n",
     False),
]


def check(script: Path, root: Path):
    return subprocess.run([sys.executable, str(script), str(root)], capture_output=True,
                          text=True, timeout=60)


def main():
    source_root = Path(sys.argv[1])
    script = source_root / "scripts" / "check_unity_names.py"
    failures = []
    for name, first, first_text, second, second_text, refused in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            for path, text in ((first, first_text), (second, second_text)):
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text, encoding="utf-8")
            result = check(script, root)
            # A refusal names the clash; a crash of the check is a failure either way.
            said = result.returncode == 1 and "defined by two files of one program" in result.stderr
            if said != refused or result.returncode not in (0, 1):
                failures.append(f"{name}: exit {result.returncode}\n{result.stdout}{result.stderr}")
    result = check(script, source_root)
    if result.returncode != 0:
        failures.append(f"the repository itself: exit {result.returncode}\n{result.stdout}{result.stderr}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
