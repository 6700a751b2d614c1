#!/usr/bin/env python3
"""Runs scripts/check_unity_names.py on small trees built for each case, and on the repository.

Usage: check_unity_names_test.py SOURCE_ROOT

Each case writes two files of one program (or of two programs), and sometimes a header, and
expects the check to refuse the tree for a clash of two definitions, to refuse it for a file that
uses another file's file-local name, or to pass it.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

ANON = "namespace vantorelle {{\nnamespace {{\n\n{}\n\n}}  // namespace\n}}  // namespace vantorelle\n"

CLASH = "defined by two files of one program"
BORROWED = "use(s) of another file's file-local name"
FAKE = ANON.format("const std::string kFake = VANTORELLE_TOOL_FAKE_ENGINE;")
USES_FAKE = ANON.format('std::string line() {\n  return "cmd=" + kFake;\n}')

# (name, first file, its text, second file, its text, what the check refuses the tree for: CLASH,
# BORROWED, or None when it passes it)
CASES = [
    ("helpers that would overload", "core/src/a/x.cpp", ANON.format("int helper(int v) {\n  return v;\n}"),
     "core/src/b/y.cpp", ANON.format("int helper(long v) {\n  return 1;\n}"), CLASH),
    ("constants of one name", "app/src/x.cpp", ANON.format('constexpr auto kRole = "engine";'),
     "app/src/live/y.cpp", ANON.format('constexpr auto kRole = "kibitzer";'), CLASH),
    ("static functions", "core/src/a/x.cpp", "static int helper() {\n  return 0;\n}\n",
     "core/src/b/y.cpp", "static bool helper() {\n  return true;\n}\n", CLASH),
    ("types of one name", "tests/e2e/x_test.cpp", ANON.format("struct Outcome {\n  int code;\n};"),
     "tests/e2e/y_test.cpp", ANON.format("struct Outcome {\n  long code;\n};"), CLASH),
    ("aliases of one type", "core/src/a/x.cpp", ANON.format("using Clock = std::chrono::steady_clock;"),
     "core/src/b/y.cpp", ANON.format("using Clock = std::chrono::steady_clock;"), None),
    ("aliases of two types", "core/src/a/x.cpp", ANON.format("using Clock = std::chrono::steady_clock;"),
     "core/src/b/y.cpp", ANON.format("using Clock = std::chrono::system_clock;"), CLASH),
    ("two programs", "tests/core/a/x_test.cpp", ANON.format("int helper() {\n  return 0;\n}"),
     "tests/core/b/y_test.cpp", ANON.format("int helper() {\n  return 0;\n}"), None),
    ("distinct names", "core/src/a/x.cpp", ANON.format("int first_helper() {\n  return 0;\n}"),
     "core/src/b/y.cpp", ANON.format("int second_helper() {\n  return 0;\n}"), None),
    ("members and using-declarations", "core/src/a/x.cpp",
     ANON.format("using testing::write_file;\nusing enum Color;") + "int Board::helper() {\n  return 0;\n}\n",
     "core/src/b/y.cpp",
     ANON.format("using testing::write_file;\nusing enum Color;") + "int Game::helper() {\n  return 0;\n}\n",
     None),
    # A file that uses a name only another file defines compiles only in their shared batch.
    ("a constant of another file", "tests/e2e/x_test.cpp", FAKE, "tests/e2e/y_test.cpp", USES_FAKE,
     BORROWED),
    ("a helper of another file", "core/src/a/x.cpp", "static int helper() {\n  return 0;\n}\n",
     "core/src/b/y.cpp", ANON.format("int twice() {\n  return 2 * helper();\n}"), BORROWED),
    ("the same name of another program", "tests/core/a/x_test.cpp", FAKE, "tests/core/b/y_test.cpp",
     USES_FAKE, None),
    ("a name declared where it is used", "tests/e2e/x_test.cpp", FAKE, "tests/e2e/y_test.cpp",
     ANON.format("std::string line(const std::string& kFake) {\n  return kFake;\n}\n"
                 "void run() {\n  for (const auto& [kFake, n] : table) use(kFake, n);\n}"), None),
    ("members, qualified names, comments and strings", "core/src/a/x.cpp",
     "static int helper() {\n  return 0;\n}\n", "core/src/b/y.cpp",
     "int Board::helper() {\n  // helper()\n  return s.helper() + p->helper() + f(\"helper\");\n}\n",
     None),
    ("a name its header declares", "tests/e2e/x_test.cpp", FAKE, "tests/e2e/y_test.cpp",
     '#include "program.hpp"\n' + USES_FAKE, None),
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
            files = [(first, first_text), (second, second_text)]
            if "program.hpp" in second_text:
                files.append(("tests/e2e/program.hpp",
                              "inline const std::string kFake = VANTORELLE_TOOL_FAKE_ENGINE;\n"))
            for path, text in files:
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text, encoding="utf-8")
            result = check(script, root)
            # A refusal names what it found; a crash of the check is a failure either way.
            said = [phrase for phrase in (CLASH, BORROWED) if phrase in result.stderr]
            expected = [refused] if refused else []
            if said != expected or result.returncode != (1 if refused else 0):
                failures.append(f"{name}: exit {result.returncode}\n{result.stdout}{result.stderr}")
    result = check(script, source_root)
    if result.returncode != 0:
        failures.append(f"the repository itself: exit {result.returncode}\n{result.stdout}{result.stderr}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
