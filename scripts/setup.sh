#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
# This is the one list of the project's dependencies. Quiet and quick when all is there.
set -euo pipefail

packages=(
  g++ clang-16 libclang-rt-16-dev lld cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev zlib1g-dev libssl-dev libfathom-dev fathom libicu-dev
  git python3 tmux
  stockfish fairymax
  openssh-server slurm-wlm munge
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
