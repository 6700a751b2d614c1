#!/usr/bin/env bash
# Configures and builds into build/ (or $VANTORELLE_BUILD_DIR) with the default preset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTORELLE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build"
