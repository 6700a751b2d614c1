#!/usr/bin/env python3
"""Fails when two source files of one program define a file-local name alike.

The build compiles the files of each library and test program in batches (unity build), where
the files of a batch share one anonymous namespace. Two files that define a helper of the same
name then either stop the build (the same signature) or, worse, silently turn into overloads of
each other, and which files share a batch shifts as files are added. So a file-local name, in an
anonymous namespace or declared static, must be unique within its program. A type alias repeated
word for word is harmless and allowed.

The programs are the folders the CMake files glob: core/src, app/src, each folder of tests/core,
the files at the root of tests/core, tests/app and tests/e2e. The reading is lexical, from the
first column of each line, which is how this tree writes its definitions.
Prints every clash as NAME: FILE, FILE... and exits 1 when there is any.
With an argument, checks the repository rooted there in place of the one holding this script.
"""
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
NOT_NAMES = {"operator", "if", "for", "while", "return", "switch", "TEST", "TEST_F", "TEST_P",
             "INSTANTIATE_TEST_SUITE_P", "MATCHER", "MATCHER_P"}
STRING = re.compile(r'"(\\.|[^"\\])*"')
CHAR = re.compile(r"'(\\.|[^'\\])*'")


def programs():
    groups = {"core/src": sorted((ROOT / "core/src").rglob("*.cpp")),
              "app/src": sorted((ROOT / "app/src").rglob("*.cpp")),
              "tests/core": sorted((ROOT / "tests/core").glob("*.cpp")),
              "tests/app": sorted((ROOT / "tests/app").rglob("*.cpp")),
              "tests/e2e": sorted((ROOT / "tests/e2e").glob("*.cpp"))}
    for sub in sorted((ROOT / "tests/core").glob("*/")):
        if sub.is_dir():
            groups[f"tests/core/{sub.name}"] = sorted(sub.rglob("*.cpp"))
    return groups


def declared_name(text):
    """The name a first-column declaration defines, and whether it is a type alias."""
    if text.startswith(("using namespace", "using enum")) or re.match(r"^using\s+[\w:]+\s*;", text):
        return None, False
    match = re.match(r"^(?:template\s*<.*>\s*)?(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)", text)
    if match:
        return match.group(1), False
    match = re.match(r"^using\s+(\w+)\s*=", text)
    if match:
        return match.group(1), True
    if text.startswith("template"):
        return None, False
    cut = min([i for i in (text.find(c) for c in "(={;[") if i >= 0], default=len(text))
    head = text[:cut].rstrip()
    match = re.search(r"\b(\w+)$", head)
    if not match or match.group(1) in NOT_NAMES or " " not in head or head.endswith("::" + match.group(1)):
        return None, False
    return match.group(1), False


def local_names(path):
    """{qualified name: the defining line} of the file-local names of one file."""
    names = {}
    depth, anonymous, named, in_comment = 0, [], [], False
    for raw in path.read_text(encoding="utf-8", errors="replace").splitlines():
        line = raw
        if in_comment:
            if "*/" not in line:
                continue
            in_comment, line = False, line.split("*/", 1)[1]
        if "/*" in line and "*/" not in line:
            in_comment, line = True, line.split("/*", 1)[0]
        text = CHAR.sub("''", STRING.sub('""', line)).split("//")[0]
        is_static = re.match(r"^static\b", text)
        if ((anonymous and depth == anonymous[-1]) or is_static) and text and not text[0].isspace() \
                and not text.startswith(("}", "#", "namespace")):
            name, alias = declared_name(re.sub(r"^static\s+", "", text))
            if name:
                scope = "::".join(n for _, n in named)
                names[f"{scope}::{name}"] = text.strip() if alias else None
        for ch in text:
            if ch == "{":
                depth += 1
            elif ch == "}":
                if anonymous and depth == anonymous[-1]:
                    anonymous.pop()
                if named and depth == named[-1][0]:
                    named.pop()
                depth -= 1
        if re.search(r"namespace\s*\{", text):
            anonymous.append(depth)
        match = re.search(r"namespace\s+([\w:]+)\s*\{", text)
        if match:
            named.append((depth, match.group(1)))
    return names


def main():
    clashes = []
    for program, files in programs().items():
        seen = collections.defaultdict(list)
        for path in files:
            for name, alias in local_names(path).items():
                seen[name].append((path.relative_to(ROOT), alias))
        for name, places in sorted(seen.items()):
            if len(places) < 2:
                continue
            aliases = {alias for _, alias in places}
            if len(aliases) == 1 and None not in aliases:
                continue
            clashes.append(f"{name.lstrip(':')}: " + ", ".join(str(p) for p, _ in places))
    for clash in clashes:
        print(clash)
    if clashes:
        print(f"{len(clashes)} file-local name(s) defined by two files of one program: give each "
              "a name of its own", file=sys.stderr)
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
