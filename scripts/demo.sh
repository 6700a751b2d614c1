#!/usr/bin/env bash
# Installs what is missing, builds, and takes the bundled example as far as the program goes:
# the specification is validated and its plan (participants, games, resources, outputs) shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
build=${VANTORELLE_BUILD_DIR:-$root/build}
cd "$root"
"$build/app/vantorelle" --version
"$build/app/vantorelle" validate examples/match.toml
"$build/app/vantorelle" plan examples/match.toml
