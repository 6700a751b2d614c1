#!/usr/bin/env bash
# Builds the fuzz harnesses (the fuzz preset, into build-fuzz/ or $VANTORELLE_FUZZ_BUILD_DIR) and
# runs each for a fixed time on its seeds and dictionary from tests/fuzz. Any crash, sanitizer
# report, leak, timeout or failed check fails the script; the input that caused it is kept under
# the build folder's fuzz-findings/ and named in the output.
#
#   scripts/fuzz.sh [SECONDS_PER_HARNESS] [HARNESS...]   (default 20 s, every harness)
#
# Without clang 16 and its fuzzer runtime the script says so and succeeds without running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift $(($# > 0 ? 1 : 0))
build=${VANTORELLE_FUZZ_BUILD_DIR:-$root/build-fuzz}

if ! command -v clang++-16 >/dev/null 2>&1 ||
   ! compgen -G "/usr/lib/llvm-16/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" >/dev/null; then
  echo "fuzz: clang++-16 or its fuzzer runtime (libclang-rt-16-dev) is missing; skipping the fuzz harnesses" >&2
  exit 0
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake --preset fuzz -S "$root" -B "$build" "${launcher[@]}" >/dev/null
cmake --build "$build"

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for src in "$root"/tests/fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$src" .cpp)"); done
fi

findings="$build/fuzz-findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"
failed=()
for harness in "${harnesses[@]}"; do
  name=${harness%_fuzz}
  corpus="$work/$name"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384
        -print_final_stats=1 -artifact_prefix="$findings/$name-")
  [ -f "$root/tests/fuzz/dict/$name.dict" ] && args+=(-dict="$root/tests/fuzz/dict/$name.dict")
  # New inputs go to the scratch corpus (first); the seeds in the repository are only read.
  seeds=()
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds+=("$root/tests/fuzz/corpus/$name")
  echo "fuzz: $harness for ${seconds}s"
  if ! "$build/tests/fuzz/$harness" "${args[@]}" "$corpus" "${seeds[@]}" >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    echo "fuzz: $harness found a fault; input kept in $findings" >&2
    failed+=("$harness")
  else
    grep -E '^stat::number_of_executed_units' "$work/$name.log" | sed "s/^/fuzz: $harness /" || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#harnesses[@]} harnesses ran clean"
