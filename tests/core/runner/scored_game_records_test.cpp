// A long match between two participants keeps a few scored-game records, each standing for
// several alike games, and its standings and tie-breaks are those of one record per game.
#include <gtest/gtest.h>

#include <vector>

#include "recorder.hpp"
#include "standings/tiebreak.hpp"

namespace vantorelle {
namespace {

using testing::Recorder;
using testing::result_of;

std::vector<ScoredGame> one_per_game(const std::vector<ScoredGame>& records) {
  std::vector<ScoredGame> games;
  for (ScoredGame record : records) {
    const uint64_t count = record.count;
    record.count = 1;
    games.insert(games.end(), count, record);
  }
  return games;
}

TEST(ScoredGameRecords, ALongMatchKeepsAFewRecordsThatScoreLikeOnePerGame) {
  TournamentConfig config;
  config.format = FormatKind::Match;
  Recorder run(config, {"A", "B"});
  const GameOutcome outcomes[] = {GameOutcome::WhiteWins, GameOutcome::Draw, GameOutcome::WhiteWins,
                                  GameOutcome::BlackWins, GameOutcome::Draw};
  constexpr uint64_t kGames = 3000;
  for (uint64_t game = 0; game < kGames; ++game) {
    const bool a_white = game % 2 == 0;
    const GameResult result = result_of(outcomes[game * 7 % 5]);
    run.play(a_white ? "A" : "B", a_white ? "B" : "A", game / 2 + 1, result);
  }
  const std::vector<ScoredGame>& records = run.state.scored_games;
  EXPECT_LE(records.size(), 6U);
  uint64_t counted = 0;
  for (const ScoredGame& record : records) counted += record.count;
  EXPECT_EQ(counted, kGames);
  EXPECT_TRUE(run.state.game_pairs.empty()) << "every pair is complete";

  const std::vector<ScoredGame> games = one_per_game(records);
  for (const std::vector<TieBreakCriterion>& criteria : std::vector<std::vector<TieBreakCriterion>>{
           {TieBreakCriterion::DirectEncounter, TieBreakCriterion::SonnebornBerger,
            TieBreakCriterion::Wins, TieBreakCriterion::BlackWins},
           {TieBreakCriterion::BuchholzCut1, TieBreakCriterion::Buchholz, TieBreakCriterion::Koya,
            TieBreakCriterion::Progressive}}) {
    const TieBreakPolicy policy{.mode = TieBreakMode::Ordered, .criteria = criteria};
    EXPECT_EQ(compute_tie_breaks(run.state.rows, records, {}, policy, 1, FormatKind::Match),
              compute_tie_breaks(run.state.rows, games, {}, policy, 1, FormatKind::Match));
  }
}

}  // namespace
}  // namespace vantorelle
