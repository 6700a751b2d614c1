#!/usr/bin/env python3
"""Fails when two source files of one program define a file-local name alike.

The build compiles the files of each library and test program in batches (unity build), where
the files of a batch share one anonymous namespace. Two files that define a helper of the same
name then either stop the build (the same signature) or, worse, silently turn into overloads of
each other, and which files share a batch shifts as files are added. So a file-local name, in an
anonymous namespace or declared static, must be unique within its program. A type alias repeated
word for word is harmless and allowed.

The batches hide the converse fault too: a file that uses a file-local name of another file of
its program, and declares none of its own, compiles only while the two share a batch, in that
order, and fails in a build file by file. So a file must not use a name that only another file of
its program defines file-locally, unless it declares the name itself (as a variable, a parameter,
a member) or a header it includes mentions it.

The programs are the folders the CMake files glob: core/src, app/src, each folder of tests/core,
the files at the root of tests/core, tests/app and tests/e2e. The reading is lexical, from the
first column of each line, which is how this tree writes its definitions; a use is a bare word of
the code, outside comments, strings, preprocessor lines and test names, not written after `.`,
`->` or `::`.
Prints every clash as NAME: FILE, FILE... and every such use as FILE uses NAME of FILE, and exits
1 when there is any.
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


# Words after which a name is used, not declared: `return kFake;`.
NOT_TYPES = {"return", "case", "throw", "co_return", "co_yield", "co_await", "else", "do",
             "delete", "new", "sizeof", "goto", "not", "and", "or", "xor", "alignof", "decltype",
             "noexcept", "if", "while", "for", "switch"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
USE = re.compile(r"(?<![\w.])(?<!->)(?<!::)([A-Za-z_]\w*)")


def code_text(path):
    """The code of a file without comments, string and character contents, preprocessor lines
    and the names of tests."""
    text = re.sub(r"/\*.*?\*/", " ", path.read_text(encoding="utf-8", errors="replace"), flags=re.S)
    text = re.sub(r'R"(\w*)\((?:.|\n)*?\)\1"', '""', text)
    lines = []
    for line in text.splitlines():
        line = CHAR.sub("''", STRING.sub('""', line)).split("//")[0]
        lines.append("" if line.lstrip().startswith("#") else line)
    return re.sub(r"\bTEST\w*\s*\([^)]*\)", "", "\n".join(lines))


def included_headers(path, found=None):
    """The headers of this tree a file includes, and those they include."""
    found = set() if found is None else found
    for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
        for base in (path.parent, ROOT / "core/src", ROOT / "app/src"):
            header = (base / name).resolve()
            if header.is_file():
                if header not in found:
                    found.add(header)
                    included_headers(header, found)
                break
    return found


def declares(text, name):
    """Whether the code declares the name itself: after a type (`std::string kFake =`,
    `const Outcome& line)`, `} cases[]`), in a binding or capture list, or qualified."""
    word = re.escape(name)
    after_type = r"([A-Za-z_]\w*|[>\]}])\s*[&*]{0,2}\s*\b%s\b\s*(?=[=;,(){}\[:)])" % word
    if any(match.group(1) not in NOT_TYPES for match in re.finditer(after_type, text)):
        return True
    return bool(re.search(r"\[[^\]\n]*\b%s\b[^\]\n]*\]\s*[=:(]" % word, text) or
                re.search(r"::\s*%s\b" % word, text))


def foreign_uses(files):
    """[(file, name, defining files)] of the files of one program that use a name only other
    files of it define file-locally."""
    defined = collections.defaultdict(set)
    for path in files:
        for name in local_names(path):
            defined[name.rsplit("::", 1)[-1]].add(path)
    uses = []
    for path in files:
        text = code_text(path)
        headers = None
        for name in sorted({match.group(1) for match in USE.finditer(text)}):
            if name not in defined or path in defined[name] or declares(text, name):
                continue
            if headers is None:
                headers = "\n".join(code_text(h) for h in included_headers(path))
            if re.search(r"\b%s\b" % re.escape(name), headers):
                continue
            uses.append((path, name, sorted(defined[name])))
    return uses


def main():
    clashes = []
    borrowed = []
    for program, files in programs().items():
        for path, name, owners in foreign_uses(files):
            borrowed.append(f"{path.relative_to(ROOT)} uses {name} of " +
                            ", ".join(str(p.relative_to(ROOT)) for p in owners))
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
    for use in borrowed:
        print(use)
    if borrowed:
        print(f"{len(borrowed)} use(s) of another file's file-local name, which compile only "
              "while the unity build puts the two files in one batch: define the name where it "
              "is used, or share it through a header", file=sys.stderr)
    return 1 if clashes or borrowed else 0


if __name__ == "__main__":
    sys.exit(main())
