#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test but the sweeps' long tails (label sweep,
# run on demand). A g++ build, the one the program ships as, runs every test: the quick ones, the
# slow ones and the end-to-end ones, which start the program itself. A clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer runs the quick tests again, with a set of the
# end-to-end tests that runs the program itself under the sanitizers (label e2e-sanitized: each
# command, Ctrl-C, resume, dispatch, translated lines), then every fuzz harness of the same build
# (scripts/fuzz.sh: 20 s for a harness whose reader changed lately, 5 s for the others). The
# clang build compiles while the g++ tests run. Without clang 16 the clang steps are skipped with
# a message. Each step's time is printed as it ends.
#
# Under CI (CI set) the builds leave out the benchmarks, which no test runs, and carry line
# tables in place of full debug information: enough for a backtrace, at much less compile and
# link time. The sanitized build is then optimized at -O1, as is usual for sanitizers and
# fuzzing: it compiles much faster than at -O2 and finds the same faults (at -O0 its tests take
# longer than the compile saves). The tests' own files, glue whose speed hardly matters, are not
# optimized, but for the scheduler's (tests/CMakeLists.txt says why).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS
step_start=$SECONDS
# Prints how long the step that has just ended took, and the time so far.
step_done() {
  echo "test: $1 took $((SECONDS - step_start)) s ($((SECONDS - started)) s in all)"
  step_start=$SECONDS
}
# session_nice: the nice of a whole session under autogroup scheduling.
source "$root/scripts/session_nice.sh"
# Runs ctest with the given arguments, then names the ten tests that took longest, the first
# place to look when the run grows long.
ctest_timed() {
  local out
  out=$(mktemp)
  local status=0
  ctest "$@" | tee "$out" || status=$?
  echo "test: the ten slowest tests of this step:"
  awk '/Test +#[0-9]+: .* sec$/ { print $(NF-1) " s  " $4 }' "$out" | sort -rn | sed -n 1,10p
  rm -f "$out"
  return "$status"
}
"$root/scripts/setup.sh"
python3 "$root/scripts/check_layers.py"
python3 "$root/scripts/check_unity_names.py"
step_done "setup and the source checks"
gcc_lean=()
clang_lean=()
if [ -n "${CI:-}" ]; then
  gcc_lean=(-DVANTORELLE_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
            -DVANTORELLE_TEST_OPTIMIZATION=-O0)
  clang_lean=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
              -DVANTORELLE_TEST_OPTIMIZATION=-O0)
fi
"$root/scripts/build.sh" "${gcc_lean[@]}"
step_done "the g++ build"
build=${VANTORELLE_BUILD_DIR:-$root/build}
# Most tests spend their time waiting on engines and other children, so two more tests than there
# are cores keep the cores busy; every test holds on a busy machine.
jobs=$(($(nproc) + 2))

if ! command -v clang++-16 >/dev/null 2>&1; then
  echo "test: clang++-16 not found; skipping the clang build, its tests and the fuzz harnesses" >&2
  ctest_timed --test-dir "$build" --output-on-failure -j "$jobs" -LE sweep "$@"
  step_done "the g++ tests"
  exit 0
fi
# One clang build, with AddressSanitizer and UndefinedBehaviorSanitizer throughout and the
# fuzzer's coverage in the core, serves both its tests and the fuzz harnesses. It compiles while
# the g++ tests run, at the lowest priority, so that it takes only the time the tests leave idle
# and never slows them; in a session of its own (setsid), the compilers all stop with this
# script, and that session's autogroup takes the lowest priority too. The g++ build runs every
# test; the sanitized build runs the quick tests, which reach every layer beneath the command
# line, and of the end-to-end tests, whose many starts of the program cost the sanitized build
# most, the set labelled e2e-sanitized (slow-e2e-sanitized for its slow ones). Its slow tests
# exercise the same code again at length, and are left to the g++ build.
clang_build=${VANTORELLE_CLANG_BUILD_DIR:-$root/build-clang-fuzz}
cmake --preset clang-fuzz -S "$root" -B "$clang_build" -DVANTORELLE_BUILD_E2E_TESTS=ON \
  "${clang_lean[@]}" >/dev/null
clang_log=$(mktemp)
setsid nice -n 19 cmake --build "$clang_build" >"$clang_log" 2>&1 </dev/null &
clang_pid=$!
trap 'kill -- -"$clang_pid" 2>/dev/null || true; rm -f "$clang_log"' EXIT
# Its autogroup is its session's: set once setsid has made that session.
while kill -0 "$clang_pid" 2>/dev/null &&
      [ "$(ps -o sid= -p "$clang_pid" | tr -d ' ')" != "$clang_pid" ]; do
  sleep 0.05
done
session_nice "$clang_pid" 19 || true
# The sweeps' long tails (label sweep) are left to be run on demand.
ctest_timed --test-dir "$build" --output-on-failure -j "$jobs" -LE sweep "$@"
step_done "the g++ tests"
# Once the tests are done the build may have the machine: its autogroup back at nice 0, where
# its processes' own nice counts only among themselves. Raising that nice, which counts where
# autogroups are off, needs root.
! kill -0 "$clang_pid" 2>/dev/null || session_nice "$clang_pid" 0 || true
renice -n 0 -g "$clang_pid" >/dev/null 2>&1 || true
clang_status=0
wait "$clang_pid" || clang_status=$?
cat "$clang_log"
[ "$clang_status" -eq 0 ] || exit "$clang_status"
step_done "the rest of the sanitized clang build"
source "$root/scripts/sanitizer_env.sh"
ctest_timed --test-dir "$clang_build" --output-on-failure -j "$jobs" \
  -LE '^(slow|slow-sweep|slow-transport|e2e)$'
step_done "the sanitized clang tests"
VANTORELLE_FUZZ_BUILD_DIR=$clang_build VANTORELLE_FUZZ_CONFIGURED=1 "$root/scripts/fuzz.sh"
step_done "the fuzz harnesses"
