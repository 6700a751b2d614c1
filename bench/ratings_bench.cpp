// The finish step's rating fit and the standings computed after games: both grow with the
// number of participants (the fit by its sweeps over all pairs, direct encounter by the size of
// the groups level on points).
#include <benchmark/benchmark.h>

#include <vector>

#include "standings/ratings.hpp"
#include "standings/tiebreak.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

// A double round robin with random results, the stronger of two more likely the lower index.
void BM_FitMultiplayerElo(benchmark::State& state) {
  auto n = static_cast<size_t>(state.range(0));
  std::vector<std::vector<double>> scores(n, std::vector<double>(n, 0.0));
  std::vector<std::vector<uint64_t>> games(n, std::vector<uint64_t>(n, 0));
  Rng rng(7);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      double points = static_cast<double>(rng.below(3) + rng.below(2)) * 0.5;  // 0 to 2
      scores[i][j] = points;
      scores[j][i] = 2.0 - points;
      games[i][j] = games[j][i] = 2;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(fit_multiplayer_elo(scores, games));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FitMultiplayerElo)->RangeMultiplier(4)->Range(4, 256)->Complexity();

// Standings of a Swiss after three rounds of drawn games: everyone level, so direct encounter
// works on one group holding every participant.
void BM_SwissStandingsAllLevel(benchmark::State& state) {
  auto n = static_cast<size_t>(state.range(0));
  std::vector<ScoredGame> games;
  for (uint32_t round = 1; round <= 3; ++round) {
    for (size_t board = 0; board < n / 2; ++board) {
      uint64_t white = (board * 2 + round - 1) % n;
      uint64_t black = (board * 2 + round) % n;
      games.push_back({white, black, 0.5, 0.5, round, false});
    }
  }
  std::vector<StandingRow> rows(n);
  for (const ScoredGame& g : games) {
    rows[g.white].points += 0.5;
    rows[g.black].points += 0.5;
    ++rows[g.white].games;
    ++rows[g.black].games;
  }
  TieBreakPolicy policy = default_tie_break_criteria(FormatKind::Swiss);
  for (auto _ : state) {
    benchmark::DoNotOptimize(compute_tie_breaks(rows, games, {}, policy, 9, FormatKind::Swiss));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SwissStandingsAllLevel)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

}  // namespace
}  // namespace vantorelle
