#!/usr/bin/env bash
# Times perft 6 of the start position with our move generator (the perft test tool) and with
# Debian's Stockfish ("go perft 6"), side by side, best of three runs each. Each time is taken
# net of the same program's start-up (a depth-1 run), so that loading Stockfish's network does
# not count. The target is to stay within three times Stockfish's time.
#
# Usage: bench/perft_vs_stockfish.sh [BUILD_DIR]   (default: build; the tests must be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
perft="$build/tests/perft"
stockfish=${STOCKFISH:-/usr/games/stockfish}
start="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
runs=3

[ -x "$perft" ] || { echo "no perft tool at $perft (build the tests first)" >&2; exit 1; }
[ -x "$stockfish" ] || { echo "no stockfish at $stockfish" >&2; exit 1; }

ours() { "$perft" "$start" "$1"; }
theirs() { printf 'position startpos\ngo perft %s\nquit\n' "$1" | "$stockfish" | sed -n 's/^Nodes searched: //p'; }

# Fails unless "$@" prints the expected node count.
check() {
  local expected=$1 out
  shift
  out=$("$@")
  [ "$out" = "$expected" ] || { echo "$* printed '$out', expected $expected" >&2; exit 1; }
}

# Best wall time in seconds of "$@" over $runs runs.
best_time() {
  local best="" t
  for _ in $(seq "$runs"); do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null; } 2>&1 )
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

check 119060324 ours 6
check 119060324 theirs 6
ours6=$(best_time ours 6)
ours1=$(best_time ours 1)
sf6=$(best_time theirs 6)
sf1=$(best_time theirs 1)
awk -v o6="$ours6" -v o1="$ours1" -v s6="$sf6" -v s1="$sf1" 'BEGIN {
  ours = o6 - o1; sf = s6 - s1;
  printf "perft 6 (119060324 nodes), best of 3, net of start-up:\n";
  printf "  vantorelle perft: %.3f s (start-up %.3f s)\n", ours, o1;
  printf "  stockfish:        %.3f s (start-up %.3f s)\n", sf, s1;
  ratio = ours / sf;
  printf "  ratio: %.2f (target: at most 3)\n", ratio;
  exit ratio > 3;
}'
