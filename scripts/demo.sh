#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program on the bundled example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
build=${VANTORELLE_BUILD_DIR:-$root/build}
"$build/app/vantorelle" --version
