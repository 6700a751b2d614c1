#!/usr/bin/env bash
# Installs what is missing, builds the program, and plays the bundled example: the tournament
# specification is validated, its plan (participants, games, resources, outputs) shown, and the
# match run from a fresh log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTORELLE_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
echo "Building vantorelle into $build (the first build takes a few minutes)"
"$root/scripts/build.sh" --target vantorelle
cd "$root"
"$build/app/vantorelle" --version
"$build/app/vantorelle" validate examples/match.toml
"$build/app/vantorelle" plan examples/match.toml
"$build/app/vantorelle" run examples/match.toml --fresh
