#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds with clang and runs the
# quick tests there too, and runs every fuzz harness (scripts/fuzz.sh: 20 s for a harness whose
# reader changed lately, 5 s for the others). Without clang 16 the clang steps are skipped with a
# message.
#
# Under CI (CI set) the builds leave out the benchmarks, which no test runs, and carry line
# tables in place of full debug information: enough for a backtrace, at much less compile and
# link time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
python3 "$root/scripts/check_layers.py"
gcc_lean=()
clang_lean=()
if [ -n "${CI:-}" ]; then
  gcc_lean=(-DVANTORELLE_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
  clang_lean=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG")
fi
"$root/scripts/build.sh" "${gcc_lean[@]}"
build=${VANTORELLE_BUILD_DIR:-$root/build}
# Most tests spend their time waiting on engines and other children, so two more tests than there
# are cores keep the cores busy; every test holds on a busy machine.
jobs=$(($(nproc) + 2))
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

if ! command -v clang++-16 >/dev/null 2>&1; then
  echo "test: clang++-16 not found; skipping the clang build, its tests and the fuzz harnesses" >&2
  exit 0
fi
# The slow tests exercise the same code again at length; under clang the quick ones show that
# the code builds and behaves the same, within the time CI has. Only what they run is built.
clang_build=${VANTORELLE_CLANG_BUILD_DIR:-$root/build-clang}
cmake --preset clang -S "$root" -B "$clang_build" -DVANTORELLE_BUILD_BENCH=OFF "${clang_lean[@]}" >/dev/null
cmake --build "$clang_build"
ctest --test-dir "$clang_build" --output-on-failure -j "$jobs" -LE slow
"$root/scripts/fuzz.sh"
