#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds with clang and runs the
# quick tests there too, and runs every fuzz harness for a short time (VANTORELLE_FUZZ_SECONDS,
# 20 s each). Without clang 16 the clang steps are skipped with a message.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
python3 "$root/scripts/check_layers.py"
"$root/scripts/build.sh"
build=${VANTORELLE_BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"

if ! command -v clang++-16 >/dev/null 2>&1; then
  echo "test: clang++-16 not found; skipping the clang build, its tests and the fuzz harnesses" >&2
  exit 0
fi
# The slow tests exercise the same code again at length; under clang the quick ones show that
# the code builds and behaves the same, within the time CI has.
clang_build=${VANTORELLE_CLANG_BUILD_DIR:-$root/build-clang}
cmake --preset clang -S "$root" -B "$clang_build" >/dev/null
cmake --build "$clang_build"
ctest --test-dir "$clang_build" --output-on-failure -j "$(nproc)" -LE slow
"$root/scripts/fuzz.sh" "${VANTORELLE_FUZZ_SECONDS:-20}"
