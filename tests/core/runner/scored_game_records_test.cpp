// A long run keeps a tally of its games whose size does not grow with them, and its standings and
// tie-breaks are those of one record per game.
#include <gtest/gtest.h>

#include <vector>

#include "recorder.hpp"
#include "standings/tiebreak.hpp"

namespace vantorelle {
namespace {

using testing::result_of;

// Two orderings of tie-break criteria, each applied in Ordered mode. The first set ranks by
// head-to-head result, Sonneborn-Berger and win counts. The second ranks by Buchholz variants,
// Koya and progressive score.
const std::vector<std::vector<TieBreakCriterion>> kCriteriaSets = {
    {TieBreakCriterion::DirectEncounter, TieBreakCriterion::SonnebornBerger,
     TieBreakCriterion::Wins, TieBreakCriterion::BlackWins},
    {TieBreakCriterion::BuchholzCut1, TieBreakCriterion::Buchholz, TieBreakCriterion::Koya,
     TieBreakCriterion::Progressive}};

// One tournament shape to run: a format together with its participant names. The test runs the
// whole sequence once per shape.
struct LongRun {
  FormatKind format;
  std::vector<std::string> names;
};

TEST(ScoredGameRecords, ALongRunKeepsATallyOfFixedSizeThatScoresLikeOnePerGame) {
  const GameOutcome outcomes[] = {GameOutcome::WhiteWins, GameOutcome::Draw, GameOutcome::WhiteWins,
                                  GameOutcome::BlackWins, GameOutcome::Draw};
  for (const LongRun& shape :
       {LongRun{FormatKind::Match, {"A", "B"}}, LongRun{FormatKind::RoundRobin, {"A", "B", "C"}}}) {
    SCOPED_TRACE(shape.names.size());
    TournamentConfig config;
    config.format = shape.format;
    testing::Recorder run(config, shape.names);
    const uint64_t n = shape.names.size();
    std::vector<ScoredGame> one_per_game;
    size_t size_after_first_rounds = 0;
    constexpr uint64_t kGames = 3000;
    for (uint64_t game = 0; game < kGames; ++game) {
      // Every pair of games has a round of its own, each participant meets each other one with
      // both colours, and a game now and then is decided without play.
      const uint64_t white = game / 2 % n;
      // The offset from white cycles through 1..n-1, so black never equals white. For n = 3, game
      // 0 pairs 0–1, game 2 pairs 1–2, game 4 pairs 2–0, and game 6 pairs 0–2. For n = 2 the
      // offset is always 1.
      const uint64_t black = (white + 1 + game / (2 * n) % (n - 1)) % n;
      // Games 2k and 2k+1 share participants, pair id and round with colours reversed, so each
      // pair is closed by its second game.
      const bool swapped = game % 2 == 1;
      const uint64_t w = swapped ? black : white;
      const uint64_t b = swapped ? white : black;
      // Games 0 and 1 fall in round 1, and game 2999 falls in round 1500.
      const auto round = static_cast<uint32_t>(game / 2 + 1);
      // Games 0, 97, 194 and so on are recorded as an operator decision with zero plies, and the
      // reference record is marked unplayed to match.
      const bool unplayed = game % 97 == 0;
      const GameResult result =
          unplayed ? result_of(GameOutcome::BlackWins, Termination::OperatorDecision, Color::White)
                   : result_of(outcomes[game * 7 % 5]);
      ASSERT_TRUE(record_game(run.state,
                              RecordedGameInput{.white = shape.names[w],
                                                .black = shape.names[b],
                                                .pair = game / 2 + 1,
                                                .result = result,
                                                .round = round,
                                                .plies = unplayed ? 0u : 40u},
                              run.control)
                      .has_value());
      const GamePoints points = game_points(result.outcome, false);
      one_per_game.push_back(ScoredGame{w, b, points.white, points.black, round, unplayed});
      // By game 100 every ordered pair has met for n = 2 and n = 3, since the pattern repeats
      // every 2n(n-1) games.
      if (game == 100) size_after_first_rounds = run.state.game_tally.encounters().size();
    }
    // 2899 more games leave the tally's size unchanged.
    EXPECT_EQ(run.state.game_tally.encounters().size(), size_after_first_rounds);
    // The tally holds at most one entry per ordered pair of participants.
    EXPECT_LE(run.state.game_tally.encounters().size(), n * (n - 1));
    EXPECT_EQ(run.state.game_tally.participants().size(), n);
    // kGames is even, so no pair is left waiting for its second game.
    EXPECT_TRUE(run.state.game_pairs.empty()) << "every pair is complete";

    ASSERT_EQ(one_per_game.size(), kGames);
    for (const std::vector<TieBreakCriterion>& criteria : kCriteriaSets) {
      const TieBreakPolicy policy{.mode = TieBreakMode::Ordered, .criteria = criteria};
      const uint32_t rounds = kGames / 2;
      // The same standings rows and policy are computed from the fixed-size tally and from the
      // 3000 separate records, and the results must be equal.
      EXPECT_EQ(compute_tally_tie_breaks(run.state.rows, run.state.game_tally, {}, policy, rounds,
                                         shape.format),
                compute_tie_breaks(run.state.rows, one_per_game, {}, policy, rounds, shape.format));
    }
  }
}

}  // namespace
}  // namespace vantorelle
