#!/usr/bin/env bash
# Installs what is missing, builds, and plays the bundled example: the tournament specification is validated,
# its plan (participants, games, resources, outputs) shown, and the match run from a fresh log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
build=${VANTORELLE_BUILD_DIR:-$root/build}
cd "$root"
"$build/app/vantorelle" --version
"$build/app/vantorelle" validate examples/match.toml
"$build/app/vantorelle" plan examples/match.toml
"$build/app/vantorelle" run examples/match.toml --fresh
