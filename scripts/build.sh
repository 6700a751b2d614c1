#!/usr/bin/env bash
# Configures and builds into build/ (or $VANTORELLE_BUILD_DIR) with the default preset.
# Arguments go to the configure step, except `--target NAME`, which builds only NAME (and what
# it needs) instead of everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTORELLE_BUILD_DIR:-$root/build}
configure=()
targets=()
while (($#)); do
  if [[ $1 == --target ]]; then
    targets+=(--target "$2")
    shift 2
  else
    configure+=("$1")
    shift
  fi
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$build" "${targets[@]}"
