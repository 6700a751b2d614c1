#!/usr/bin/env bash
# Builds the fuzz harnesses (the fuzz preset, into build-fuzz/ or $VANTORELLE_FUZZ_BUILD_DIR) and
# runs each on its seeds and dictionary from tests/fuzz. Any crash, sanitizer report, leak,
# timeout or failed check fails the script; the input that caused it is kept under the build
# folder's fuzz-findings/ and named in the output.
#
#   scripts/fuzz.sh [SECONDS_PER_HARNESS] [HARNESS...]
#
# Given a time, every harness named (default: all) runs that long. Without one, the time goes
# where the readers changed: a harness whose reader differs from the base commit runs
# $VANTORELLE_FUZZ_SECONDS (20 s), every other one $VANTORELLE_FUZZ_BRIEF_SECONDS (5 s). The base
# is $VANTORELLE_FUZZ_BASE, or else the newest commit at least six hours older than HEAD, so
# that the work of the last session counts as changed; see scripts/fuzz_changed.py.
#
# The harnesses run side by side, $VANTORELLE_FUZZ_JOBS at a time (default: one per core), each
# for its whole time. With VANTORELLE_FUZZ_BUILD_ONLY set the script builds the harnesses and stops
# (scripts/test.sh builds them while other tests run). With VANTORELLE_FUZZ_CONFIGURED set, the
# build folder is taken as configured already (a build of the clang-fuzz preset holds the
# harnesses beside the tests) and only the harnesses in it are brought up to date.
#
# Without clang 16 and its fuzzer runtime the script says so and succeeds without running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-}
shift $(($# > 0 ? 1 : 0))
build=${VANTORELLE_FUZZ_BUILD_DIR:-$root/build-fuzz}

if ! command -v clang++-16 >/dev/null 2>&1 ||
   ! compgen -G "/usr/lib/llvm-16/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" >/dev/null; then
  echo "fuzz: clang++-16 or its fuzzer runtime (libclang-rt-16-dev) is missing; skipping the fuzz harnesses" >&2
  exit 0
fi
if [ -z "${VANTORELLE_FUZZ_CONFIGURED:-}" ]; then
  configure=()
  if command -v ccache >/dev/null 2>&1; then configure=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  # Under CI line tables are all the debug information built: enough for the sanitizers' reports.
  if [ -n "${CI:-}" ]; then
    configure+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG")
  fi
  cmake --preset fuzz -S "$root" -B "$build" "${configure[@]}" >/dev/null
fi
cmake --build "$build" --target fuzz_harnesses
[ -n "${VANTORELLE_FUZZ_BUILD_ONLY:-}" ] && exit 0

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for src in "$root"/tests/fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$src" .cpp)"); done
fi

# The harnesses that get the full time.
declare -A thorough=()
if [ -z "$seconds" ]; then
  base=${VANTORELLE_FUZZ_BASE:-}
  if [ -z "$base" ] && head_date=$(git -C "$root" log -1 --format=%ct HEAD 2>/dev/null); then
    base=$(git -C "$root" rev-list -1 --before="@$((head_date - 6 * 3600))" HEAD 2>/dev/null || true)
  fi
  while read -r harness; do
    [ -n "$harness" ] && thorough[$harness]=1
  done < <(python3 "$root/scripts/fuzz_changed.py" "$base" "${harnesses[@]}")
fi

source "$root/scripts/sanitizer_env.sh"
findings="$build/fuzz-findings"
work=$(mktemp -d)
declare -A running=()  # process id -> harness
trap 'for pid in "${!running[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir -p "$findings"
failed=()
# Waits for one running harness and reports how it ended.
reap_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local harness=${running[$pid]}
  unset "running[$pid]"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/${harness%_fuzz}.log" >&2
    echo "fuzz: $harness found a fault; input kept in $findings" >&2
    failed+=("$harness")
  else
    grep -E '^stat::number_of_executed_units' "$work/${harness%_fuzz}.log" | sed "s/^/fuzz: $harness /" || true
  fi
}
jobs=${VANTORELLE_FUZZ_JOBS:-$(nproc)}
for harness in "${harnesses[@]}"; do
  name=${harness%_fuzz}
  corpus="$work/$name"
  mkdir -p "$corpus"
  budget=$seconds
  if [ -z "$budget" ]; then
    if [ -n "${thorough[$harness]:-}" ]; then
      budget=${VANTORELLE_FUZZ_SECONDS:-20}
    else
      budget=${VANTORELLE_FUZZ_BRIEF_SECONDS:-5}
    fi
  fi
  args=(-max_total_time="$budget" -timeout=10 -rss_limit_mb=2048 -max_len=16384
        -print_final_stats=1 -artifact_prefix="$findings/$name-")
  [ -f "$root/tests/fuzz/dict/$name.dict" ] && args+=(-dict="$root/tests/fuzz/dict/$name.dict")
  # New inputs go to the scratch corpus (first); the seeds in the repository are only read.
  seeds=()
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds+=("$root/tests/fuzz/corpus/$name")
  while [ ${#running[@]} -ge "$jobs" ]; do reap_one; done
  echo "fuzz: $harness for ${budget}s"
  "$build/tests/fuzz/$harness" "${args[@]}" "$corpus" "${seeds[@]}" >"$work/$name.log" 2>&1 &
  running[$!]=$harness
done
while [ ${#running[@]} -gt 0 ]; do reap_one; done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#harnesses[@]} harnesses ran clean"
