#!/usr/bin/env bash
# Installs what is missing, builds, and takes the bundled example as far as the program goes:
# the specification is loaded and validated into engine profiles, and the config.toml of the
# run is shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
build=${VANTORELLE_BUILD_DIR:-$root/build}
cd "$root"
"$build/app/vantorelle" --version
"$build/tests/load_spec" examples/match.toml
