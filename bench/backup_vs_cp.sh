#!/usr/bin/env bash
# Times `vantorelle backup` followed by `vantorelle verify-backup` of a 200 MB run directory
# against `cp -r` of the same directory followed by `sha256sum` of every copied file, and prints
# both figures and their ratio from one run. The target is a ratio of at most 1.7.
#
# The run directory is a real short match of the fake engine (so its event log replays) with
# 200 MB of transcript-like files added one level down. Each side starts from a warm page cache
# of the source, and the backup's own fsyncs count against it.
#
# Usage: bench/backup_vs_cp.sh [BUILD_DIR]   (default: build; the tests must be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program="$build/app/vantorelle"
fake="$build/tests/fake_engine"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
[ -x "$fake" ] || { echo "no fake engine at $fake (build the tests first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > spec.toml <<TOML
games = 2
[each]
st = 0.01
[[engine]]
name = "A"
cmd = "$fake"
[[engine]]
name = "B"
cmd = "$fake"
[output]
dir = "run"
TOML
"$program" run spec.toml > /dev/null
mkdir -p run/transcripts
for i in $(seq 1 20); do
  head -c 7500000 /dev/urandom | base64 > "run/transcripts/engine-$i.log"
done
cat run/transcripts/* > /dev/null

now() { date +%s.%N; }

start=$(now)
cp -r run copy
find copy -type f -exec sha256sum {} + > /dev/null
theirs=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

start=$(now)
"$program" backup run backup > /dev/null
"$program" verify-backup backup > /dev/null
ours=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

size=$(du -sm run | cut -f1)
printf 'run directory: %s MB\n' "$size"
printf 'cp -r + sha256sum:            %.2f s\n' "$theirs"
printf 'backup + verify-backup:       %.2f s\n' "$ours"
printf 'ratio: %.2f (target: at most 1.7)\n' "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
