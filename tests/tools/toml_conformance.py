#!/usr/bin/env python3
"""Runs every case of the TOML 1.1.0 conformance corpus through the toml_decode tool.

The cases go to a few decoder processes, each given many files (see toml_decode.cpp).

Usage: toml_conformance.py DECODER CORPUS_DIR

Valid cases must decode to the value of their .json file, compared the way the corpus means
it: integers and floats as numbers (nan equals nan), date-times as points in time (offsets,
"t", "z" and a blank separator are equivalent; fractions compared to the nanosecond). Invalid
cases must be refused with exit status 1 and a message.
"""
import json
import math
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from datetime import datetime, timedelta
from pathlib import Path

# Invalid cases this reader accepts on purpose, with the reason. Integers from 2^63 to
# 2^64 - 1 read as unsigned 64-bit values, so that every unsigned value the writer produces
# reads back; a case of the corpus that only exceeds the signed range belongs here and nothing
# else does. The 1.1.0 corpus has no such case today.
ACCEPTED_ON_PURPOSE = {}

DATE = r"(\d{4})-(\d{2})-(\d{2})"
TIME = r"(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?"
OFFSET = r"([Zz]|[+-]\d{2}:\d{2})"
DATETIME_FORMS = {
    "datetime": re.compile(f"{DATE}[Tt ]{TIME}{OFFSET}"),
    "datetime-local": re.compile(f"{DATE}[Tt ]{TIME}"),
    "date-local": re.compile(DATE),
    "time-local": re.compile(TIME),
}


def nanoseconds(fraction):
    return int((fraction or "").ljust(9, "0")[:9])


def datetime_key(kind, text):
    """A value that is equal for two texts exactly when they name the same date-time."""
    m = DATETIME_FORMS[kind].fullmatch(text)
    if not m:
        return None
    g = m.groups()
    if kind == "date-local":
        return tuple(int(x) for x in g)
    if kind == "time-local":
        return (int(g[0]), int(g[1]), int(g[2] or 0), nanoseconds(g[3]))
    stamp = datetime(int(g[0]), int(g[1]), int(g[2]), int(g[3]), int(g[4]), int(g[5] or 0))
    if kind == "datetime" and g[7] not in ("Z", "z"):
        sign = -1 if g[7][0] == "-" else 1
        stamp -= sign * timedelta(hours=int(g[7][1:3]), minutes=int(g[7][4:6]))
    return (stamp, nanoseconds(g[6]))


def float_value(text):
    return math.nan if text.lstrip("+-") == "nan" else float(text)


def same_scalar(kind, want, have):
    if kind == "integer":
        return int(want) == int(have)
    if kind == "float":
        w, h = float_value(want), float_value(have)
        return (math.isnan(w) and math.isnan(h)) or w == h
    if kind in DATETIME_FORMS:
        key = datetime_key(kind, want)
        return key is not None and key == datetime_key(kind, have)
    return want == have


def is_tagged(value):
    return (isinstance(value, dict) and set(value) == {"type", "value"}
            and isinstance(value["type"], str) and isinstance(value["value"], str))


def difference(want, have, path="root"):
    """The first difference between two decoded documents, or None."""
    if is_tagged(want):
        if not is_tagged(have) or have["type"] != want["type"]:
            return f"{path}: expected {want}, got {have}"
        if not same_scalar(want["type"], want["value"], have["value"]):
            return f"{path}: expected {want['value']!r}, got {have['value']!r}"
        return None
    if isinstance(want, dict):
        if not isinstance(have, dict) or is_tagged(have) or set(want) != set(have):
            return f"{path}: expected keys {sorted(want)}, got {have}"
        for key in want:
            found = difference(want[key], have[key], f"{path}.{key}")
            if found:
                return found
        return None
    if not isinstance(have, list) or len(want) != len(have):
        return f"{path}: expected {want}, got {have}"
    for i, (w, h) in enumerate(zip(want, have)):
        found = difference(w, h, f"{path}[{i}]")
        if found:
            return found
    return None


# Cases per decoder process: a process per case costs more than the decoding, most of all under
# the sanitizers, and a few processes side by side still use every core.
CASES_PER_PROCESS = 100


def decode_all(decoder, paths):
    """Each case's outcome as (exit status, decoded document or None, message)."""
    run = subprocess.run([decoder, *map(str, paths)], capture_output=True, timeout=300)
    outcomes = []
    for line in run.stdout.splitlines():
        record = json.loads(line.decode("utf-8", errors="replace"))
        outcomes.append((record["exit"], record.get("out"), record.get("err", "")))
    if len(outcomes) < len(paths):
        # The decoder stopped (a crash, say) at the first case without an outcome.
        stopped = (f"decoder stopped (exit {run.returncode}): "
                   f"{run.stderr.decode(errors='replace')}")
        outcomes.append((None, None, stopped))
        outcomes += [(None, None, "not decoded: the decoder stopped at an earlier case")] * (
            len(paths) - len(outcomes))
    return outcomes


def check_valid(case, outcome):
    status, have, message = outcome
    if status != 0:
        return f"refused (exit {status}): {message}"
    want = json.loads(case.with_suffix(".json").read_text(encoding="utf-8"))
    return difference(want, have)


def check_invalid(outcome):
    status, _, message = outcome
    if status == 1 and message.strip():
        return None
    return f"not refused (exit {status}): {message[:200]!r}"


def check_accepted(outcome):
    status, _, message = outcome
    return None if status == 0 else f"refused: {message}"


def main():
    decoder, corpus = sys.argv[1], Path(sys.argv[2])
    listed = (corpus / "files-toml-1.1.0").read_text(encoding="utf-8").split()
    cases = [name for name in listed if name.endswith(".toml")]
    chunks = [cases[i:i + CASES_PER_PROCESS] for i in range(0, len(cases), CASES_PER_PROCESS)]
    with ThreadPoolExecutor(max_workers=4) as pool:
        decoded = pool.map(lambda chunk: decode_all(decoder, [corpus / n for n in chunk]), chunks)
        outcomes = [outcome for chunk in decoded for outcome in chunk]

    def check(name, outcome):
        if name.startswith("valid/"):
            return check_valid(corpus / name, outcome)
        if name in ACCEPTED_ON_PURPOSE:
            return check_accepted(outcome)
        return check_invalid(outcome)

    results = [check(name, outcome) for name, outcome in zip(cases, outcomes)]
    failures = [f"{name}: {failure}" for name, failure in zip(cases, results) if failure]
    for line in failures:
        print(line)
    print(f"{len(cases) - len(failures)} of {len(cases)} cases pass")
    return 1 if failures or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
